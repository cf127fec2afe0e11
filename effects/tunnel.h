// The tunnel flight: every screen pixel looks up, through one of two address
// tables, a place on a 256x256 texture of smoothed noise; one shift added to
// all addresses moves the texture in depth and turns it at once.
#pragma once
#include <cstdint>

#include "pictures/tunnel_texture.h"

constexpr uint32_t kTunnelTableEntries = 32000;  // one per pixel of half the screen

// The buffers, TunnelTexture among them, exist while RunTunnel runs.
// Texture addresses (row in the high byte, column in the low byte) for screen
// rows 0..99 and 100..199, at (row within the half)*320 + column.
extern uint16_t* TunnelUpperTable;
extern uint16_t* TunnelLowerTable;

// Entry i: 3000 / (i + 1) to the nearest integer.
extern int16_t DepthTable[256];
extern int16_t tunnelFrame;
extern int16_t tunnelShift;

void BuildTunnelTables();
// One in-place pass of the four-neighbour average, in index order.
void SmoothTexture();
// Steps tunnelFrame and tunnelShift for the next frame.
void AdvanceTunnelFrame();
// Takes the tables and the texture as they are now into a form that draws
// the same frames several times faster where the processor allows it; from
// then until ForgetTunnelFrames, DrawTunnelFrame draws from that form.
void PrepareTunnelFrames();
void ForgetTunnelFrames();
// Draws the frame for the current tunnelShift into screen offsets 0..63999.
void DrawTunnelFrame(uint8_t* screen);
