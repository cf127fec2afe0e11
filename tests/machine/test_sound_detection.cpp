// Automatic device detection from "BLASTER", "ULTRASND" and "DAC".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/machine/sound/devices.h"
#include "test_names.h"

namespace {

using platform::sound::ChoicesFor;
using platform::sound::DefaultSettings;
using platform::sound::DetectDevice;
using platform::sound::Detection;
using platform::sound::Device;
using platform::sound::DeviceSettings;

struct GoodCase {
  const char* name;
  const char* blaster;
  const char* ultrasnd;
  const char* dac;
  DeviceSettings expected;
};

void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.name; }

class DetectionGood : public testing::TestWithParam<GoodCase> {};

TEST_P(DetectionGood, TakesTheBestAnnouncedDevice) {
  const GoodCase& c = GetParam();
  const Detection d = DetectDevice(c.blaster, c.ultrasnd, c.dac);
  EXPECT_TRUE(d.notes.empty()) << d.notes.front();
  EXPECT_EQ(d.best.device, c.expected.device);
  EXPECT_EQ(d.best.port, c.expected.port);
  EXPECT_EQ(d.best.irq, c.expected.irq);
  EXPECT_EQ(d.best.dma, c.expected.dma);
  EXPECT_EQ(d.best.highDma, c.expected.highDma);
}

INSTANTIATE_TEST_SUITE_P(
    Values, DetectionGood,
    testing::Values(
        GoodCase{"NothingSet", nullptr, nullptr, nullptr, {Device::PcSpeaker, 0, 0, 0, 0}},
        GoodCase{"Blaster16", "A220 I5 D1 H5 T6", nullptr, nullptr, {Device::SoundBlaster16, 0x220, 5, 1, 5}},
        GoodCase{"BlasterProTypeFour", "A240 I7 D3 T4", nullptr, nullptr, {Device::SoundBlasterPro, 0x240, 7, 3, 0}},
        GoodCase{"BlasterTypeOne", "A220 I7 D1 T1", nullptr, nullptr, {Device::SoundBlaster, 0x220, 7, 1, 0}},
        GoodCase{"BlasterTypeThree", "A260 I10 D0 T3", nullptr, nullptr, {Device::SoundBlaster, 0x260, 10, 0, 0}},
        // T5, the Pro on the Micro Channel (T1 to T6 each appear here with their card).
        GoodCase{"BlasterProTypeFive", "A220 I5 D1 T5", nullptr, nullptr, {Device::SoundBlasterPro, 0x220, 5, 1, 0}},
        // Extra fields of real cards, lower case, surrounding blanks, a missing H.
        GoodCase{"ExtraFieldsLowerCaseAndBlanks",
                 " a220 i5 d1 h7 p330 t6 e620 ",
                 nullptr,
                 nullptr,
                 {Device::SoundBlaster16, 0x220, 5, 1, 7}},
        GoodCase{
            "Blaster16WithoutHighDma", "A220 I5 D1 T6", nullptr, nullptr, {Device::SoundBlaster16, 0x220, 5, 1, 5}},
        GoodCase{"Ultrasound", nullptr, "240,1,1,11,7", nullptr, {Device::GravisUltrasound, 0x240, 11, 1, 1}},
        GoodCase{"Dac", nullptr, nullptr, "378", {Device::ParallelDac, 0x378, 0, 0, 0}},
        GoodCase{"DacInLowerCase", nullptr, nullptr, "3bc", {Device::ParallelDac, 0x3BC, 0, 0, 0}},
        // The order of preference.
        GoodCase{"UltrasoundBeforeBlasterAndDac",
                 "A220 I5 D1 H5 T6",
                 "220,3,3,5,5",
                 "378",
                 {Device::GravisUltrasound, 0x220, 5, 3, 3}},
        GoodCase{"BlasterBeforeDac", "A220 I5 D1 T2", nullptr, "278", {Device::SoundBlasterPro, 0x220, 5, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
  const char* variable;  // which one carries the bad value
  std::string value;
  const char* problem;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.variable << " " << c.problem; }

// The problem the note names, numbered in its variable's list.
std::string BadCaseName(const testing::TestParamInfo<BadCase>& info) {
  return testing_support::TestName(info.param.problem) + "_" + std::to_string(info.index);
}

class DetectionBad : public testing::TestWithParam<BadCase> {};

TEST_P(DetectionBad, IsTreatedAsAbsentWithANote) {
  const BadCase& c = GetParam();
  const std::string name = c.variable;
  const char* value = c.value.c_str();
  // A good DAC underneath shows that the bad value did not count.
  const Detection d = DetectDevice(name == "BLASTER" ? value : nullptr, name == "ULTRASND" ? value : nullptr,
                                   name == "DAC" ? value : "378");
  EXPECT_EQ(d.best.device, name == "DAC" ? Device::PcSpeaker : Device::ParallelDac);
  ASSERT_EQ(d.notes.size(), 1u);
  EXPECT_EQ(d.notes[0], name + " ignored: " + c.problem);
}

INSTANTIATE_TEST_SUITE_P(
    Blaster, DetectionBad,
    testing::Values(BadCase{"BLASTER", "", "empty value"}, BadCase{"BLASTER", "   ", "empty value"},
                    BadCase{"BLASTER", "A2G0 I5 D1 T6", "field is not a number"},
                    BadCase{"BLASTER", "A220 I5 D1", "port, interrupt, DMA or type missing"},
                    BadCase{"BLASTER", "A220 I5 D", "field is not a number"},
                    BadCase{"BLASTER", "A300 I5 D1 T6", "port out of range"},
                    BadCase{"BLASTER", "A225 I5 D1 T6", "port out of range"},
                    BadCase{"BLASTER", "A220 I16 D1 T6", "interrupt out of range"},
                    BadCase{"BLASTER", "A220 I99999 D1 T6", "field is not a number"},
                    BadCase{"BLASTER", "A220 I5 D8 T6", "DMA channel out of range"},
                    BadCase{"BLASTER", "A220 I5 D1 H4 T6", "high DMA channel out of range"},
                    BadCase{"BLASTER", "A220 I5 D1 T9", "unknown card type"},
                    BadCase{"BLASTER", "A220 I5 D1 T0", "unknown card type"},
                    BadCase{"BLASTER", "A220 I5 D1 T6 X", "unknown field"},
                    BadCase{"BLASTER", "A220 I5 D1 T6x", "field is not a number"},
                    BadCase{"BLASTER", "A220 I5 I7 D1 T6", "field given twice"},
                    BadCase{"BLASTER", "A-220 I5 D1 T6", "field is not a number"},
                    BadCase{"BLASTER", std::string("A220 I5 D1 T6") + std::string(100, ' '), "value too long"},
                    BadCase{"BLASTER", std::string(1 << 20, 'A'), "value too long"}),
    BadCaseName);

INSTANTIATE_TEST_SUITE_P(Ultrasound, DetectionBad,
                         testing::Values(BadCase{"ULTRASND", "", "empty value"},
                                         BadCase{"ULTRASND", "240,1,1,11", "fields missing"},
                                         BadCase{"ULTRASND", "240,1,1,11,", "fields missing"},
                                         BadCase{"ULTRASND", "240,1,1,11,7,9", "trailing characters"},
                                         BadCase{"ULTRASND", "240,1,1,11,7x", "field is not a number"},
                                         BadCase{"ULTRASND", "24O,1,1,11,7", "field is not a number"},
                                         BadCase{"ULTRASND", "270,1,1,11,7", "port out of range"},
                                         BadCase{"ULTRASND", "240,4,1,11,7", "DMA channel out of range"},
                                         BadCase{"ULTRASND", "240,1,9,11,7", "DMA channel out of range"},
                                         BadCase{"ULTRASND", "240,1,1,16,7", "interrupt out of range"},
                                         BadCase{"ULTRASND", ",,,,", "field is not a number"},
                                         BadCase{"ULTRASND", std::string(5000, ','), "value too long"}),
                         BadCaseName);

INSTANTIATE_TEST_SUITE_P(
    Dac, DetectionBad,
    testing::Values(BadCase{"DAC", "", "empty value"}, BadCase{"DAC", "37B", "port out of range"},
                    BadCase{"DAC", "3780", "port out of range"}, BadCase{"DAC", "LPT1", "not a hex port"},
                    BadCase{"DAC", "0x378", "not a hex port"}, BadCase{"DAC", "378h", "not a hex port"},
                    BadCase{"DAC", "-378", "not a hex port"}, BadCase{"DAC", "12345", "not a hex port"}),
    BadCaseName);

TEST(Detection, EveryBadVariableGetsItsOwnNote) {
  const Detection d = DetectDevice("T6", "junk", "999");
  EXPECT_EQ(d.best.device, Device::PcSpeaker);
  EXPECT_EQ(d.notes.size(), 3u);
}

TEST(Detection, DefaultsAreSettingsTheCardsAllow) {
  for (Device device : {Device::ParallelDac, Device::SoundBlaster, Device::SoundBlasterPro, Device::SoundBlaster16,
                        Device::GravisUltrasound}) {
    const DeviceSettings s = DefaultSettings(device);
    const auto choices = ChoicesFor(device);
    auto allowed = [](const auto& list, unsigned v) {
      return list.empty() ? v == 0 : std::count(list.begin(), list.end(), v) == 1;
    };
    EXPECT_EQ(s.device, device);
    EXPECT_TRUE(allowed(choices.ports, s.port));
    EXPECT_TRUE(allowed(choices.irqs, s.irq));
    EXPECT_TRUE(allowed(choices.dmas, s.dma));
    EXPECT_TRUE(allowed(choices.highDmas, s.highDma));
  }
}

}  // namespace
