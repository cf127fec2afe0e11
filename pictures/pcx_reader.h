// pictures/: the PCX reader that feeds the tunnel's texture.
//
// The reader of "sh.pcx": it walks the picture's run-length data and, for
// every pixel the data describe, draws a fresh noise value into the tunnel's
// texture. The pixel values themselves are read and dropped; only the run
// structure decides how many values are drawn.
#pragma once
#include <cstdint>
#include <string>

// State of RandomBelow; the reader sets it to the same value on every run.
extern uint32_t randomState;

// The picture's 768-byte palette block (256 red, green, blue triples as the
// file holds them). Kept, never applied to the colour registers.
extern uint8_t PicturePalette[768];

// Advances randomState and returns a value from 0 to range - 1.
uint16_t RandomBelow(uint16_t range);

// Fills TunnelTexture from index 0 upward (the index wraps at 65536) and then
// PicturePalette. Any file failure ends the program through the run-time's
// fatal-error path.
void ReadPcxTexture(const std::string& name);
