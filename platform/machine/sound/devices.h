// platform/machine/sound/: the player's sound devices, their detection and shaping, and where the music goes.
//
// The sound devices the module player can drive, in one table: each
// device's name, its menu text, how the environment announces it, its
// jumpers' values, and the character it gives the music. The menu, the
// detection, the shaping, the benchmarks, the tests and the sound report all
// read it; a device is one row.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sound {

// In the table's order, which is the menu's. The page counts devices as this
// does. The menu's automatic detection is no device of its own: it stands
// for the detected one.
enum class Device {
  None,
  PcSpeaker,
  ParallelDac,
  SoundBlaster,
  SoundBlasterPro,
  SoundBlaster16,
  GravisUltrasound,
};

// What the further menu edits. A field a device does not have stays 0.
// For the Ultrasound `irq` is the GF1 interrupt, `dma` the playback channel
// and `highDma` the record channel.
struct DeviceSettings {
  Device device = Device::None;
  uint16_t port = 0;
  uint8_t irq = 0;
  uint8_t dma = 0;
  uint8_t highDma = 0;
};

// The values a device's jumpers allow; an empty list means the device has no
// such setting. Detection accepts only these; the menu offers these.
struct DeviceChoices {
  std::span<const uint16_t> ports = {};
  std::span<const uint8_t> irqs = {};
  std::span<const uint8_t> dmas = {};
  std::span<const uint8_t> highDmas = {};
};

// Every device is heard through one 44100 Hz, 16-bit stereo stream.
constexpr int32_t kOutputRate = 44100;

// The card's analog output stage after its converter: corner frequencies in
// Hz (0: none) and the filters' orders (Butterworth for the second order).
struct OutputStage {
  int32_t highPassHz = 0;
  int highPassOrder = 0;
  int32_t lowPassHz = 0;
  int lowPassOrder = 0;
};

struct DeviceShape {
  int32_t rate = kOutputRate;  // Hz the device plays at
  int channels = 2;            // 1 or 2
  int levelBits = 16;          // resolution of one sample
  int interpolation = 1;       // the mixer's interpolation filter length (1: nearest)
  OutputStage stage;           // heard after the converter's hold
};

// The variable whose form announces a device: "BLASTER=A220 I5 D1 H5 T6",
// "ULTRASND=240,1,1,11,7", "DAC=378".
enum class Variable { None, Blaster, Ultrasnd, Dac };

// How the environment announces a device to detection. Devices announced by
// the same variable share its values in the menu.
struct Announcement {
  Variable variable = Variable::None;
  std::span<const uint8_t> blasterTypes = {};  // the T values that mean this card
  int preference = 0;                          // of those announced, the highest is taken
};

struct DeviceRow {
  Device device;
  const char* name;      // stable, for people and files: tests, benchmarks, reports
  const char* menuText;  // as the menus and the status lines give it
  DeviceShape shape;
  Announcement announcement;
  DeviceChoices choices;
  DeviceSettings defaults;  // the menu's start when the environment says nothing
};

namespace jumpers {
inline constexpr uint16_t kDacPorts[] = {0x378, 0x278, 0x3BC};
inline constexpr uint16_t kBlasterPorts[] = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260, 0x280};
inline constexpr uint16_t kBlasterProPorts[] = {0x220, 0x240};
inline constexpr uint16_t kBlaster16Ports[] = {0x220, 0x240, 0x260, 0x280};
inline constexpr uint16_t kUltrasoundPorts[] = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260};
inline constexpr uint8_t kBlasterIrqs[] = {2, 3, 5, 7, 9, 10};
inline constexpr uint8_t kBlasterProAnd16Irqs[] = {2, 5, 7, 9, 10};
inline constexpr uint8_t kBlasterDmas[] = {0, 1, 3};
// A 16-bit transfer may also share the 8-bit channel.
inline constexpr uint8_t kBlaster16HighDmas[] = {0, 1, 3, 5, 6, 7};
inline constexpr uint8_t kUltrasoundIrqs[] = {2, 3, 5, 7, 11, 12, 15};
inline constexpr uint8_t kUltrasoundDmas[] = {1, 3, 5, 6, 7};
inline constexpr uint8_t kBlasterTypes[] = {1, 3};
inline constexpr uint8_t kBlasterProTypes[] = {2, 4, 5};
inline constexpr uint8_t kBlaster16Types[] = {6};
}  // namespace jumpers

// The output stages are the published figures of each card's analog side.
inline constexpr DeviceRow kDeviceTable[] = {
    {Device::None, "none", "No sound", {}, {}, {}, {Device::None}},
    // Pulse widths on the timer's 1193182 Hz clock: a period of 64 counts
    // gives 18643 Hz and 64 widths. The small cone and its driver: about 120 Hz
    // to 4.3 kHz, falling off steeply (third order) on both sides.
    {Device::PcSpeaker, "speaker", "PC speaker", {18643, 1, 6, 1, {120, 3, 4300, 3}}, {}, {}, {Device::PcSpeaker}},
    // Timer-driven writes to the printer port, divisor 75; a resistor ladder
    // with a simple filter.
    {Device::ParallelDac,
     "dac",
     "DAC on a parallel port",
     {15909, 1, 8, 1, {0, 0, 9000, 2}},
     {Variable::Dac, {}, 1},
     {jumpers::kDacPorts},
     {Device::ParallelDac, 0x378}},
    // Time constant 211: 1000000 / (256 - 211). The 2.0 card's output filter.
    {Device::SoundBlaster,
     "blaster",
     "Sound Blaster",
     {22222, 1, 8, 1, {0, 0, 4800, 2}},
     {Variable::Blaster, jumpers::kBlasterTypes, 2},
     {jumpers::kBlasterPorts, jumpers::kBlasterIrqs, jumpers::kBlasterDmas},
     {Device::SoundBlaster, 0x220, 7, 1}},
    // Stereo halves the rate: time constant 233, 1000000 / (2 * (256 - 233)).
    // Its output filter switched on.
    {Device::SoundBlasterPro,
     "blaster-pro",
     "Sound Blaster Pro",
     {21739, 2, 8, 1, {0, 0, 3200, 2}},
     {Variable::Blaster, jumpers::kBlasterProTypes, 3},
     {jumpers::kBlasterProPorts, jumpers::kBlasterProAnd16Irqs, jumpers::kBlasterDmas},
     {Device::SoundBlasterPro, 0x220, 5, 1}},
    // Nothing beyond the converter's own brickwall at Nyquist.
    {Device::SoundBlaster16,
     "blaster-16",
     "Sound Blaster 16 with ASP or AWE32",
     {44100, 2, 16, 1, {}},
     {Variable::Blaster, jumpers::kBlaster16Types, 4},
     {jumpers::kBlaster16Ports, jumpers::kBlasterProAnd16Irqs, jumpers::kBlasterDmas, jumpers::kBlaster16HighDmas},
     {Device::SoundBlaster16, 0x220, 5, 1, 5}},
    // The GF1 mixes its voices with linear interpolation; a gentle filter after.
    {Device::GravisUltrasound,
     "ultrasound",
     "Gravis Ultrasound",
     {44100, 2, 16, 2, {0, 0, 8000, 1}},
     {Variable::Ultrasnd, {}, 5},
     {jumpers::kUltrasoundPorts, jumpers::kUltrasoundIrqs, jumpers::kUltrasoundDmas, jumpers::kUltrasoundDmas},
     {Device::GravisUltrasound, 0x240, 11, 1, 1}},
};

// The table's rows, in the menu's order.
constexpr std::span<const DeviceRow> DeviceTable() { return kDeviceTable; }
// The device's row; nullptr for a value that is none.
constexpr const DeviceRow* FindDevice(Device device) {
  for (const DeviceRow& row : kDeviceTable)
    if (row.device == device) return &row;
  return nullptr;
}
// The row of the device with this name; nullptr for none.
constexpr const DeviceRow* FindDevice(std::string_view name) {
  for (const DeviceRow& row : kDeviceTable)
    if (name == row.name) return &row;
  return nullptr;
}

DeviceChoices ChoicesFor(Device device);

struct Detection {
  DeviceSettings best;
  // One line per variable that was set but unusable, e.g.
  // "BLASTER ignored: interrupt out of range".
  std::vector<std::string> notes;
};

// The best device announced by the values of "BLASTER", "ULTRASND" and "DAC"
// (nullptr when a variable is unset), by the rows' preference, else the PC
// speaker.
Detection DetectDevice(const char* blaster, const char* ultrasnd, const char* dac);
// The menu's starting values for a device when the environment says nothing.
DeviceSettings DefaultSettings(Device device);

}  // namespace platform::sound
