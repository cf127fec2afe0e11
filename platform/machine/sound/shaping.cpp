/*
 * Looks up a device's shape, falling back to a value-initialised one.
 */
#include "platform/machine/sound/shaping.h"

namespace platform::sound {

DeviceShape ShapeOf(Device device) {
  const DeviceRow* row = FindDevice(device);
  return row != nullptr ? row->shape : DeviceShape{};
}

}  // namespace platform::sound
