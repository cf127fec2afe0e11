// display/: the show's display operations and the operations on the palette as a whole.
//
// The display operations of the show: video modes, the retrace wait, single
// colour registers, lines, clearing, the text cursor, and the operations on
// the palette as a whole.
#pragma once
#include <cstdint>

// Through the BIOS: 13h is 320x200 with 256 colours (cleared, default colours),
// 03h the 80x25 colour text mode.
void SetVideoMode(int16_t mode);
// Returns at the start of the next vertical retrace.
void WaitRetrace();
// Index to 3C8h, then red, green, blue to 3C9h: low bytes, the DAC keeps 6 bits.
void SetColor(int16_t index, int16_t red, int16_t green, int16_t blue);
// Index to 3C7h, then three reads of 3C9h.
void GetColor(int16_t index, uint8_t& red, uint8_t& green, uint8_t& blue);
// Both ends included, no clipping: offsets wrap through the 64 KiB window.
void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
// Fills offsets 0..63999 with the low byte of colour.
void ClearScreen(int16_t colour);
void SetTextCursor(int16_t column, int16_t row);

// 64 retrace-paced steps that lower every component of all 256 registers by one.
void FadeToBlack();
// Registers 0..63 := (2i, i, i).
void SetTextureRamp();

// The 65536-byte video window at A000h, for effects that write pixels directly
// (pixel (x, y) at y*320 + x).
uint8_t* FrameBuffer();
// Ends a frame of an effect: notes which effect and which of its frames the
// screen holds, then waits for the retrace that shows it. An effect that
// draws without pacing is so seen once per frame.
void ShowFrame(const char* effect, int frame);
