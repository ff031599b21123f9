/*
 * Defines the one unlocked workspace that fast compressions share, so they must not overlap.
 */
#include "kz/container/codec_workspace.h"

namespace kz {

CodecWorkspace codec_workspace;

void reset_codec_workspace() {
  codec_workspace.stream.clear();
  codec_workspace.packed.clear();
}

}  // namespace kz
