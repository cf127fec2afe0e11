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

// In menu order: automatic detection first, then every device of the
// table, leaving last.
constexpr int kEntryCount = 1 + static_cast<int>(std::size(sound::kDeviceTable)) + 1;
constexpr int kLeaveEntry = kEntryCount - 1;
// The device of entry `entry`, which is neither the first nor the last.
Device EntryDevice(int entry) { return sound::kDeviceTable[static_cast<size_t>(entry - 1)].device; }

constexpr int kMenuTop = 4;
constexpr int kOriginRow = 21;

void WriteAt(int row, int column, uint8_t attribute, const std::string& text) {
  ConsoleSetCursor(row, column);
  ConsoleSetAttribute(attribute);
  ConsoleWrite(text);
  ConsoleSetAttribute(kAttrText);
}

// Devices announced by the same variable share its values (the Sound
// Blasters); every other device is its own family.
bool SameFamily(Device a, Device b) {
  const sound::DeviceRow* rowA = sound::FindDevice(a);
  const sound::DeviceRow* rowB = sound::FindDevice(b);
  if (a == b || rowA == nullptr || rowB == nullptr) return a == b;
  return rowA->announcement.variable != sound::Variable::None &&
         rowA->announcement.variable == rowB->announcement.variable;
}

std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// What fits between column 4 and the screen's edge.
constexpr size_t kRowWidth = 74;

// `text` in at most two rows of `width`, broken after a ", " where it must
// be; what does not fit even so is cut.
std::vector<std::string> BrokenAfterValues(const std::string& text, size_t width) {
  if (text.size() <= width) return {text};
  size_t cut = text.rfind(", ", width - 1);
  if (cut == std::string::npos) return {text.substr(0, width)};
  return {text.substr(0, cut + 1), text.substr(cut + 2, width)};
}

std::string Hex(unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%Xh", value);
  return buffer;
}

std::string EntryLabel(int entry, const sound::Detection& detected) {
  if (entry == kLeaveEntry) return "Leave the program";
  if (entry == 0) return "Automatic detection (" + DeviceName(detected.best.device) + ")";
  return DeviceName(EntryDevice(entry));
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
    label += EntryLabel(i, detected);
    WriteAt(kMenuTop + i, 4, i == selected ? kAttrHighlight : kAttrText, Padded(label, 48));
  }
  // Where the values came from, on the row above the status lines (the
  // intro's lines follow the menu), and the row above that when it is long.
  const std::vector<std::string> originRows = BrokenAfterValues(origin, kRowWidth);
  const int originTop = kOriginRow + 1 - static_cast<int>(originRows.size());
  for (size_t i = 0; i < originRows.size(); ++i) WriteAt(originTop + static_cast<int>(i), 4, kAttrText, originRows[i]);
  int row = kMenuTop + kEntryCount + 1;
  for (const std::string& note : detected.notes) {
    if (row >= originTop) break;
    WriteAt(row++, 4, kAttrNote, note.substr(0, kRowWidth));
  }
}

MenuWaiting waiting = MenuWaiting::None;

// A key for `menu`, which is known to wait for it meanwhile.
KeyCode ReadMenuKey(MenuWaiting menu) {
  struct Waiting {
    explicit Waiting(MenuWaiting m) { waiting = m; }
    ~Waiting() { waiting = MenuWaiting::None; }
  } during(menu);
  return ReadKey();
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
    const KeyCode key = ReadMenuKey(MenuWaiting::Settings);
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

MenuWaiting WaitingMenu() { return waiting; }

std::string DeviceName(Device device) {
  const sound::DeviceRow* row = sound::FindDevice(device);
  return row != nullptr ? row->menuText : "?";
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
    const KeyCode key = ReadMenuKey(MenuWaiting::Devices);
    const char ascii = static_cast<char>(key & 0xFF);
    int chosen = -1;
    if (key == kKeyEscape) return {true, {}};
    if (key == kKeyUp) selected = (selected + kEntryCount - 1) % kEntryCount;
    if (key == kKeyDown) selected = (selected + 1) % kEntryCount;
    if (key == kKeyEnter) chosen = selected;
    // A digit picks one of the first nine entries.
    if (ascii >= '1' && ascii < '1' + std::min(kEntryCount, 9)) chosen = ascii - '1';
    if (chosen < 0) continue;
    selected = chosen;
    if (chosen == kLeaveEntry) return {true, {}};
    DeviceChoice choice;
    // Automatic detection plays the device it found, with its settings.
    if (chosen == 0) {
      choice.settings = detected.best;
    } else {
      const Device device = EntryDevice(chosen);
      choice.settings = sound::DefaultSettings(device);
      for (const sound::DeviceSettings& s : announced) {
        if (SameFamily(s.device, device)) {
          choice.settings = s;
          choice.settings.device = device;
        }
      }
    }
    if (RunSettingsMenu(choice.settings)) return choice;
  }
}

}  // namespace platform::player
