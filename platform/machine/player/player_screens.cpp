#include "platform/machine/player/player_screens.h"

#include <algorithm>
#include <cstdio>

#include "platform/machine/console.h"
#include "platform/machine/keyboard.h"

namespace platform::player {
namespace {

using sound::Device;

constexpr uint8_t kAttrBanner = 0x4F;
constexpr uint8_t kAttrText = 0x0E;
constexpr uint8_t kAttrHighlight = 0x1F;
constexpr uint8_t kAttrNote = 0x0C;

enum class EntryKind { Automatic, Device, Leave };
struct Entry {
  EntryKind kind;
  Device device;  // for EntryKind::Device
};

// In menu order: automatic detection first, leaving last.
constexpr Entry kEntries[] = {{EntryKind::Automatic, Device::None},
                              {EntryKind::Device, Device::None},
                              {EntryKind::Device, Device::PcSpeaker},
                              {EntryKind::Device, Device::ParallelDac},
                              {EntryKind::Device, Device::SoundBlaster},
                              {EntryKind::Device, Device::SoundBlasterPro},
                              {EntryKind::Device, Device::SoundBlaster16},
                              {EntryKind::Device, Device::GravisUltrasound},
                              {EntryKind::Leave, Device::None}};
constexpr int kEntryCount = static_cast<int>(std::size(kEntries));
constexpr int kMenuTop = 4;
constexpr int kOriginRow = 21;

void WriteAt(int row, int column, uint8_t attribute, const std::string& text) {
  ConsoleSetCursor(row, column);
  ConsoleSetAttribute(attribute);
  ConsoleWrite(text);
  ConsoleSetAttribute(kAttrText);
}

// The Sound Blasters share their jumpers' values; every other device is its own family.
int Family(Device device) {
  if (device == Device::SoundBlasterPro || device == Device::SoundBlaster16) return static_cast<int>(Device::SoundBlaster);
  return static_cast<int>(device);
}

std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string Hex(unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%Xh", value);
  return buffer;
}

std::string EntryLabel(const Entry& entry, const sound::Detection& detected) {
  if (entry.kind == EntryKind::Leave) return "Leave the program";
  if (entry.kind == EntryKind::Automatic) return "Automatic detection (" + DeviceName(detected.best.device) + ")";
  return DeviceName(entry.device);
}

void DrawDeviceMenu(int selected, const sound::Detection& detected, const std::string& origin) {
  ConsoleClear();
  WriteBanner();
  WriteAt(2, 2, kAttrText, "Choose the sound device, then press Enter.  Esc leaves.");
  for (int i = 0; i < kEntryCount; ++i) {
    // Appended piece by piece: GCC 12 misreads `"literal" + std::string` at -O3 (a -Wrestrict false alarm).
    std::string label(" ");
    label += std::to_string(i + 1);
    label += ". ";
    label += EntryLabel(kEntries[i], detected);
    WriteAt(kMenuTop + i, 4, i == selected ? kAttrHighlight : kAttrText, Padded(label, 48));
  }
  // Where the values came from, on the row above the status lines (the
  // intro's lines follow the menu).
  WriteAt(kOriginRow, 4, kAttrText, origin.substr(0, 74));
  int row = kMenuTop + kEntryCount + 1;
  for (const std::string& note : detected.notes) {
    if (row >= kOriginRow) break;
    WriteAt(row++, 4, kAttrNote, note.substr(0, 74));
  }
}

// One adjustable field of the further menu.
struct Field {
  const char* label;
  const std::vector<uint16_t>* choices;
  uint16_t* value;
  bool hex;
};

// Port, interrupt and DMA: Up/Down picks a field, Left/Right its value,
// Enter accepts, Esc goes back to the device menu. Returns false on Esc.
bool RunSettingsMenu(sound::DeviceSettings& settings) {
  const sound::DeviceChoices c = sound::ChoicesFor(settings.device);
  std::vector<uint16_t> ports(c.ports.begin(), c.ports.end());
  std::vector<uint16_t> irqs(c.irqs.begin(), c.irqs.end());
  std::vector<uint16_t> dmas(c.dmas.begin(), c.dmas.end());
  std::vector<uint16_t> highDmas(c.highDmas.begin(), c.highDmas.end());
  uint16_t port = settings.port, irq = settings.irq, dma = settings.dma, highDma = settings.highDma;
  std::vector<Field> fields;
  if (!ports.empty()) fields.push_back({"Port", &ports, &port, true});
  if (!irqs.empty()) fields.push_back({"Interrupt", &irqs, &irq, false});
  if (!dmas.empty()) fields.push_back({"DMA channel", &dmas, &dma, false});
  if (!highDmas.empty()) fields.push_back({"High DMA channel", &highDmas, &highDma, false});
  if (fields.empty()) return true;
  // A value the jumpers cannot have starts at the first one they can.
  for (Field& f : fields) {
    if (std::find(f.choices->begin(), f.choices->end(), *f.value) == f.choices->end()) *f.value = f.choices->front();
  }
  int selected = 0;
  for (;;) {
    ConsoleClear();
    WriteBanner();
    WriteAt(2, 2, kAttrText, DeviceName(settings.device) + " settings");
    WriteAt(3, 2, kAttrText, "Up/Down chooses, Left/Right changes, Enter accepts, Esc goes back.");
    for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
      const Field& f = fields[i];
      const std::string value = f.hex ? Hex(*f.value) : std::to_string(*f.value);
      WriteAt(kMenuTop + 1 + i, 4, i == selected ? kAttrHighlight : kAttrText,
              Padded(std::string(" ") + f.label + ": " + value, 32));
    }
    const KeyCode key = ReadKey();
    Field& field = fields[selected];
    auto at = std::find(field.choices->begin(), field.choices->end(), *field.value);
    const size_t index = static_cast<size_t>(at - field.choices->begin());
    if (key == kKeyEscape) return false;
    if (key == kKeyEnter) break;
    if (key == kKeyUp) selected = (selected + static_cast<int>(fields.size()) - 1) % static_cast<int>(fields.size());
    if (key == kKeyDown) selected = (selected + 1) % static_cast<int>(fields.size());
    if (key == kKeyRight) *field.value = (*field.choices)[(index + 1) % field.choices->size()];
    if (key == kKeyLeft) *field.value = (*field.choices)[(index + field.choices->size() - 1) % field.choices->size()];
  }
  settings.port = port;
  settings.irq = static_cast<uint8_t>(irq);
  settings.dma = static_cast<uint8_t>(dma);
  settings.highDma = static_cast<uint8_t>(highDma);
  return true;
}

}  // namespace

void WriteBanner() {
  ConsoleSetAttribute(kAttrBanner);
  ConsoleWriteLine(kBannerText);
  ConsoleSetAttribute(kAttrText);
  ConsoleWriteLine("");
  ConsoleWriteLine("");
}

std::string DeviceName(Device device) {
  switch (device) {
    case Device::None: return "No sound";
    case Device::PcSpeaker: return "PC speaker";
    case Device::ParallelDac: return "DAC on a parallel port";
    case Device::SoundBlaster: return "Sound Blaster";
    case Device::SoundBlasterPro: return "Sound Blaster Pro";
    case Device::SoundBlaster16: return "Sound Blaster 16 with ASP or AWE32";
    case Device::GravisUltrasound: return "Gravis Ultrasound";
  }
  return "?";
}

std::string DescribeSettings(const sound::DeviceSettings& s) {
  std::string text = DeviceName(s.device);
  const sound::DeviceChoices c = sound::ChoicesFor(s.device);
  if (!c.ports.empty()) text += " at " + Hex(s.port);
  if (!c.irqs.empty()) text += ", interrupt " + std::to_string(s.irq);
  if (!c.dmas.empty()) text += ", DMA " + std::to_string(s.dma);
  if (!c.highDmas.empty()) {
    text += '/';
    text += std::to_string(s.highDma);
  }
  return text;
}

void WriteStatusLine(int line, const std::string& text) {
  WriteAt(22 + line, 0, kAttrText, Padded(text.substr(0, kTextColumns - 1), kTextColumns - 1));
}

DeviceChoice RunDeviceMenu(const sound::Detection& detected, const std::vector<sound::DeviceSettings>& announced,
                           const std::string& origin) {
  int selected = 0;
  for (;;) {
    DrawDeviceMenu(selected, detected, origin);
    const KeyCode key = ReadKey();
    const char ascii = static_cast<char>(key & 0xFF);
    int chosen = -1;
    if (key == kKeyEscape) return {true, {}};
    if (key == kKeyUp) selected = (selected + kEntryCount - 1) % kEntryCount;
    if (key == kKeyDown) selected = (selected + 1) % kEntryCount;
    if (key == kKeyEnter) chosen = selected;
    if (ascii >= '1' && ascii < '1' + kEntryCount) chosen = ascii - '1';
    if (chosen < 0) continue;
    selected = chosen;
    const Entry& entry = kEntries[chosen];
    if (entry.kind == EntryKind::Leave) return {true, {}};
    DeviceChoice choice;
    // Automatic detection plays the device it found, with its settings.
    if (entry.kind == EntryKind::Automatic) {
      choice.settings = detected.best;
    } else {
      choice.settings = sound::DefaultSettings(entry.device);
      for (const sound::DeviceSettings& s : announced) {
        if (Family(s.device) == Family(entry.device)) {
          choice.settings = s;
          choice.settings.device = entry.device;
        }
      }
    }
    if (RunSettingsMenu(choice.settings)) return choice;
  }
}

}  // namespace platform::player
