// The CP437 8x16 glyphs, 16 bytes per character, top row first, bit 7 leftmost.
#pragma once

namespace platform {
extern const unsigned char kVgaFont8x16[256 * 16];
}
