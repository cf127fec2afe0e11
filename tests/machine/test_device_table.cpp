// The device table, row by row: every device a row adds is named, announced
// by the environment as its row says, and heard at its row's rate, channels
// and resolution. A new row is walked here without a line of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/machine/player/player_screens.h"
#include "platform/machine/sound/device_chain.h"
#include "platform/machine/sound/devices.h"
#include "platform/machine/sound/shaping.h"
#include "test_names.h"

namespace platform::sound {
void PrintTo(const DeviceRow& row, std::ostream* os) { *os << row.name; }
}  // namespace platform::sound

namespace {

using namespace platform::sound;

class DeviceTableRow : public testing::TestWithParam<DeviceRow> {};

TEST_P(DeviceTableRow, IsNamedOnceAndFitsTheMenu) {
  const DeviceRow& row = GetParam();
  const std::string name = row.name;
  EXPECT_FALSE(name.empty());
  for (char c : name) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') << name;
  int sameName = 0, sameDevice = 0;
  for (const DeviceRow& other : DeviceTable()) {
    sameName += name == other.name;
    sameDevice += row.device == other.device;
  }
  EXPECT_EQ(sameName, 1) << name;
  EXPECT_EQ(sameDevice, 1) << name;
  ASSERT_NE(FindDevice(row.name), nullptr);
  EXPECT_EQ(FindDevice(row.name)->device, row.device);
  // The menu's entries are 48 columns: " 10. " and the text.
  EXPECT_LE(std::string(row.menuText).size(), 48u - 5u) << name;
  EXPECT_EQ(platform::player::DeviceName(row.device), row.menuText);
  EXPECT_EQ(row.defaults.device, row.device);
  EXPECT_EQ(ChoicesFor(row.device).ports.data(), row.choices.ports.data());
}

// Written in its variable's form, the row's starting values are detected as
// this device with these values; a device no variable announces is never
// the one detected.
TEST_P(DeviceTableRow, ItsVariableAnnouncesItWithItsValues) {
  const DeviceRow& row = GetParam();
  const DeviceSettings& d = row.defaults;
  char value[64];
  std::vector<std::string> blaster, ultrasnd, dac;
  switch (row.announcement.variable) {
    case Variable::None: EXPECT_EQ(row.announcement.preference, 0) << row.name; return;
    case Variable::Blaster:
      ASSERT_FALSE(row.announcement.blasterTypes.empty()) << row.name;
      for (unsigned type : row.announcement.blasterTypes) {
        if (row.choices.highDmas.empty()) {
          std::snprintf(value, sizeof value, "A%X I%u D%u T%u", d.port, d.irq, d.dma, type);
        } else {
          std::snprintf(value, sizeof value, "A%X I%u D%u H%u T%u", d.port, d.irq, d.dma, d.highDma, type);
        }
        blaster.push_back(value);
      }
      break;
    case Variable::Ultrasnd:
      // Port, playback and record DMA, GF1 and MIDI interrupt.
      std::snprintf(value, sizeof value, "%X,%u,%u,%u,%u", d.port, d.dma, d.highDma, d.irq, d.irq);
      ultrasnd.push_back(value);
      break;
    case Variable::Dac:
      std::snprintf(value, sizeof value, "%X", d.port);
      dac.push_back(value);
      break;
  }
  EXPECT_GT(row.announcement.preference, 0) << row.name;
  for (const std::vector<std::string>* values : {&blaster, &ultrasnd, &dac}) {
    for (const std::string& v : *values) {
      const Detection detection =
          DetectDevice(values == &blaster ? v.c_str() : nullptr, values == &ultrasnd ? v.c_str() : nullptr,
                       values == &dac ? v.c_str() : nullptr);
      EXPECT_TRUE(detection.notes.empty()) << v << ": " << detection.notes.front();
      EXPECT_EQ(detection.best.device, row.device) << v;
      EXPECT_EQ(detection.best.port, d.port) << v;
      EXPECT_EQ(detection.best.irq, d.irq) << v;
      EXPECT_EQ(detection.best.dma, d.dma) << v;
      EXPECT_EQ(detection.best.highDma, d.highDma) << v;
    }
  }
}

// A steady level through the device's converter, without the card's stage:
// one second at the row's rate gives one second at the output rate, and the
// level settles on the nearest of the row's levels, in each of its channels.
// (No sound opens no device; its row holds the output's own figures.)
TEST_P(DeviceTableRow, ItsRateChannelsAndResolutionReachTheChain) {
  const DeviceRow& row = GetParam();
  const DeviceShape shape = ShapeOf(row.device);
  DeviceChain chain(shape, kOutputRate, false);
  ASSERT_EQ(chain.Channels(), row.shape.channels);
  const float levels[2] = {0.3f, -0.2f};
  std::vector<float> mixed;
  for (int32_t i = 0; i < row.shape.rate; ++i) mixed.insert(mixed.end(), levels, levels + row.shape.channels);
  chain.Push(mixed.data(), static_cast<size_t>(row.shape.rate), 63);
  // The converter's hold lags a little behind.
  EXPECT_NEAR(static_cast<double>(chain.Ready()), kOutputRate, 0.01 * kOutputRate) << row.name;
  std::vector<int16_t> out(2 * chain.Ready());
  chain.Take(out.data(), chain.Ready());
  ASSERT_GE(out.size(), 2u);
  const double step = std::ldexp(1.0, 16 - row.shape.levelBits);
  for (int side = 0; side < 2; ++side) {
    const double level = 32768.0 * levels[row.shape.channels == 2 ? side : 0];
    const double expected = std::round(level / step) * step;
    EXPECT_NEAR(out[out.size() - 2 + side], expected, 2.0) << row.name << " channel " << side;
  }
}

INSTANTIATE_TEST_SUITE_P(Devices, DeviceTableRow, testing::ValuesIn(kDeviceTable),
                         [](const auto& info) { return testing_support::TestName(info.param.name); });

TEST(DeviceTable, HoldsTheShowsDevicesInTheMenusOrder) {
  std::vector<std::string> names;
  for (const DeviceRow& row : DeviceTable()) names.push_back(row.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"none", "speaker", "dac", "blaster", "blaster-pro", "blaster-16", "ultrasound"}));
}

}  // namespace
