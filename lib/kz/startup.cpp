#include "kz/startup.h"

#include <atomic>

#include "kz/container/codec_workspace.h"
#include "kz/container/decompressor.h"
#include "kz/core/reset.h"
#include "kz/graphics/reset.h"

namespace kz {

namespace {

std::atomic<bool> g_tables_reset{false};

std::recursive_mutex& tables_mutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

}  // namespace

void reset_tables() {
  reset_core_tables();  // first: the palettes below are filled from the value list
  reset_graphics_tables();
  reset_codec_workspace();
  reset_decoder_workspace();
  g_tables_reset = true;
}

TablesLock::TablesLock() : lock_(tables_mutex()) {
  if (!g_tables_reset) reset_tables();
}

}  // namespace kz
