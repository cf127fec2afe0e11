// PNG files for the capture and the window's screenshots (F12): fixed encoder
// settings, so that the same picture always gives the same bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/picture/palette.h"
#include "platform/machine/picture.h"
#include "platform/os/system.h"

namespace platform {

// An 8-bit indexed picture with its 256-entry palette.
std::vector<uint8_t> EncodeIndexedPng(const uint8_t* pixels, int width, int height, const Palette8& palette);
// An 8-bit RGB picture.
std::vector<uint8_t> EncodeRgbPng(const uint8_t* rgb, int width, int height);

// A retrace's picture as the capture writes it: graphics indexed at 320x200,
// the text screen in RGB at 720x400.
std::vector<uint8_t> EncodePicturePng(const Picture& picture);

// Writes the whole file as a new one (never through a link, never over a
// file that has the name meanwhile: EEXIST); on failure removes what it
// made and leaves the reason in errno.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// The same for the new file `name` in `folder`.
bool WriteFileBytes(const os::Folder& folder, const std::string& name, const std::vector<uint8_t>& bytes);

}  // namespace platform
