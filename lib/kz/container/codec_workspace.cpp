#include "kz/container/codec_workspace.h"

namespace kz {

CodecWorkspace codec_workspace;

void reset_codec_workspace() {
  codec_workspace.finder.forget();
  codec_workspace.stream = {};
  codec_workspace.packed = {};
}

}  // namespace kz
