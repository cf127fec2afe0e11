#include "platform/host/window/viewer_keys.h"

#include "viewer_keys_table.h"  // generated from platform/host/viewer_keys.json

namespace platform {

std::span<const ViewerKeyRow> ViewerKeyRows() { return kViewerKeyTable; }

int ViewerVolumeStep() { return kViewerVolumeStep; }

}  // namespace platform
