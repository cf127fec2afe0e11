// The textured tunnel: tables once, then 499 unpaced frames of table lookups.
#include "effects/tunnel.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "display/display.h"
#include "effects/effects.h"
#include "effects/rounding.h"
#include "pictures/pcx_reader.h"
#include "platform/machine/heap.h"
#include "effects/table_gather.h"

uint16_t* TunnelUpperTable = nullptr;
uint16_t* TunnelLowerTable = nullptr;
int16_t DepthTable[256];
int16_t tunnelFrame = 0;
int16_t tunnelShift = 0;

namespace {

constexpr int16_t kCentreX = 160;
constexpr int16_t kCentreY = 100;
constexpr int16_t kScreenWidth = 320;
constexpr int16_t kLastFrame = 500;
constexpr int16_t kTurnFrame = 250;  // the flight reverses here
constexpr uint32_t kTableBytes = kTunnelTableEntries * sizeof(uint16_t);
// Stands in for dy = 0 on the centre row: no division by zero, and the row
// counts as lower half.
constexpr long double kTinyDy = 1e-8L;
// 256 texture columns per turn.
constexpr long double kColumnsPerRadian = 128.0L / std::numbers::pi_v<long double>;
// The upper half maps to columns 128..256, the lower half to 0..128.
constexpr int32_t kUpperColumnBase = 192;
constexpr int32_t kLowerColumnBase = 64;

// The tables and the texture prepared for fast frames, while RunTunnel runs.
effects::TableGather preparedFrames;

uint16_t TextureAddress(int16_t depth, int32_t column, int32_t base) {
  return static_cast<uint16_t>(depth * 256 + column + base);
}

// Four pixels a step, all reads before the writes: the reads need not wait
// for stores that might alias them, so the processor overlaps them.
void DrawHalf(uint8_t* screen, const uint16_t* table, uint16_t shift) {
  static_assert(kTunnelTableEntries % 4 == 0);
  const uint8_t* texture = TunnelTexture;
  for (uint32_t p = 0; p < kTunnelTableEntries; p += 4) {
    const uint8_t a = texture[static_cast<uint16_t>(table[p] + shift)];
    const uint8_t b = texture[static_cast<uint16_t>(table[p + 1] + shift)];
    const uint8_t c = texture[static_cast<uint16_t>(table[p + 2] + shift)];
    const uint8_t d = texture[static_cast<uint16_t>(table[p + 3] + shift)];
    screen[p] = a;
    screen[p + 1] = b;
    screen[p + 2] = c;
    screen[p + 3] = d;
  }
}

}  // namespace

void BuildTunnelTables() {
  for (int i = 0; i <= 255; ++i) DepthTable[i] = static_cast<int16_t>(Round(3000.0L / (i + 1)));

  for (int16_t y = 0; y <= 199; ++y) {
    for (int16_t x = 0; x <= 319; ++x) {
      const int32_t dx = x - kCentreX;
      const int32_t rowOffset = y - kCentreY;
      const long double r = std::sqrt(static_cast<long double>(dx * dx + rowOffset * rowOffset));
      const long double dy = rowOffset == 0 ? kTinyDy : static_cast<long double>(rowOffset);
      const long double a = std::atan(dx / dy);
      const int16_t depth = DepthTable[Round(r)];
      const int32_t column = Round(a * kColumnsPerRadian);
      if (dy < 0) {
        TunnelUpperTable[y * kScreenWidth + x] = TextureAddress(depth, column, kUpperColumnBase);
      } else {
        TunnelLowerTable[(y - kCentreY) * kScreenWidth + x] = TextureAddress(depth, column, kLowerColumnBase);
      }
    }
  }
}

void SmoothTexture() {
  // In place: i - 1 and i - 256 already hold this pass's values (except where
  // the index wraps), i + 1 and i + 256 the previous ones.
  uint8_t* texture = TunnelTexture;
  for (int y = 0; y <= 255; ++y) {
    for (int x = 0; x <= 255; ++x) {
      const uint16_t i = static_cast<uint16_t>(y * 256 + x);
      const int sum = texture[static_cast<uint16_t>(i - 256)] + texture[static_cast<uint16_t>(i + 256)] +
                      texture[static_cast<uint16_t>(i - 1)] + texture[static_cast<uint16_t>(i + 1)];
      texture[i] = static_cast<uint8_t>(sum / 4);
    }
  }
}

void AdvanceTunnelFrame() {
  ++tunnelFrame;
  if (tunnelFrame < kTurnFrame) ++tunnelShift;
  if (tunnelFrame > kTurnFrame) --tunnelShift;
}

void PrepareTunnelFrames() {
  std::vector<uint16_t> addresses(TunnelUpperTable, TunnelUpperTable + kTunnelTableEntries);
  addresses.insert(addresses.end(), TunnelLowerTable, TunnelLowerTable + kTunnelTableEntries);
  preparedFrames.Prepare(addresses.data(), TunnelTexture);
}

void ForgetTunnelFrames() { preparedFrames.Release(); }

void DrawTunnelFrame(uint8_t* screen) {
  // One shift for the whole frame, added to the column byte (with carry) and
  // to the row byte at once.
  const uint16_t shift = static_cast<uint16_t>(257 * tunnelShift);
  if (preparedFrames.Prepared()) {
    preparedFrames.Draw(shift, screen);
    return;
  }
  DrawHalf(screen, TunnelUpperTable, shift);
  DrawHalf(screen + kTunnelTableEntries, TunnelLowerTable, shift);
}

void RunTunnel() {
  TunnelTexture = static_cast<uint8_t*>(platform::GetMem(kTunnelTextureBytes));
  TunnelUpperTable = static_cast<uint16_t*>(platform::GetMem(kTableBytes));
  TunnelLowerTable = static_cast<uint16_t*>(platform::GetMem(kTableBytes));

  ReadPcxTexture("sh.pcx");
  BuildTunnelTables();
  SetTextureRamp();
  SmoothTexture();
  SmoothTexture();
  PrepareTunnelFrames();

  tunnelShift = 0;
  tunnelFrame = 1;
  do {
    AdvanceTunnelFrame();
    DrawTunnelFrame(FrameBuffer());
    ShowFrame("tunnel", tunnelFrame);
  } while (tunnelFrame != kLastFrame);
  ForgetTunnelFrames();

  platform::FreeMem(TunnelLowerTable, kTableBytes);
  platform::FreeMem(TunnelUpperTable, kTableBytes);
  platform::FreeMem(TunnelTexture, kTunnelTextureBytes);
  TunnelTexture = nullptr;
  TunnelUpperTable = nullptr;
  TunnelLowerTable = nullptr;
}
