// Automatic detection: the settings the environment announces, trusted only
// when every part of a value is well formed and one the card can be set to.
#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "platform/machine/sound/devices.h"

namespace platform::sound {

namespace {

// Longer values are nobody's settings.
constexpr size_t kLongestValue = 64;

// An empty list allows nothing, so a setting the device may lack must be tested for an empty list
// before it is checked here, as ParseBlaster does for the high DMA channel.
template <typename T>
bool Allowed(std::span<const T> choices, unsigned value) {
  return std::find(choices.begin(), choices.end(), value) != choices.end();
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // Line ends are dropped only at the back; at the front they stay and make the field they begin
  // fail.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// A whole field as a number of at most `maxDigits` digits, or nothing.
std::optional<unsigned> Number(std::string_view digits, unsigned base, size_t maxDigits) {
  // The digit limit also rules out overflow: four hex digits reach at most 65535 and two decimal
  // ones 99, so the callers' later casts to 16 and 8 bits lose nothing.
  if (digits.empty() || digits.size() > maxDigits) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else {
      return std::nullopt;
    }
    // "220" in base 16 runs through 2, 34 and 544, which is 0x220.
    value = value * base + digit;
  }
  return value;
}

// The value of a variable, or the reason it is unusable.
struct Parsed {
  // Either the settings are present and the problem is null, or the settings are absent and the
  // problem is set. Consult relies on this when it appends the problem to a note.
  std::optional<DeviceSettings> settings;
  const char* problem = nullptr;
};

Parsed Fail(const char* problem) { return {std::nullopt, problem}; }

// Common checks before a value is parsed.
const char* ShapeProblem(std::string_view raw) {
  // Consult passes on at most kLongestValue + 1 characters, so a value of any greater length
  // arrives as 65 characters and is still refused here.
  if (raw.size() > kLongestValue) return "value too long";
  if (Trimmed(raw).empty()) return "empty value";
  return nullptr;
}

// The device the variable announces; for "BLASTER", the one its card type
// means. nullptr when none does.
const DeviceRow* AnnouncedBy(Variable variable, unsigned blasterType = 0) {
  for (const DeviceRow& row : DeviceTable()) {
    const Announcement& a = row.announcement;
    if (a.variable != variable) continue;
    // Several rows share BLASTER, so the card type decides between them: type 4 finds the Sound
    // Blaster Pro. For the other variables the first row that names them is taken.
    if (variable != Variable::Blaster || Allowed(a.blasterTypes, blasterType)) return &row;
  }
  return nullptr;
}

// "A220 I5 D1 H5 T6": port (hex), interrupt, DMA, high DMA, card type; the
// MIDI port P, mixer M and synthesizer E (hex) may also appear.
Parsed ParseBlaster(std::string_view raw) {
  if (const char* problem = ShapeProblem(raw)) return Fail(problem);
  std::optional<unsigned> port, irq, dma, highDma, type;
  std::string_view rest = Trimmed(raw);
  while (!rest.empty()) {
    // With no separator left the search gives npos, which min turns into the rest's length, so the
    // last field ends with the text.
    const size_t end = std::min(rest.find_first_of(" \t"), rest.size());
    const std::string_view field = rest.substr(0, end);
    // Trimming again swallows runs of blanks, so the next field starts on a character that is not
    // a blank and field[0] exists whenever the loop goes on.
    rest = Trimmed(rest.substr(end));
    const char key = static_cast<char>(field[0] & ~0x20);  // upper case
    const std::string_view digits = field.substr(1);
    std::optional<unsigned>* slot = nullptr;
    std::optional<unsigned> ignored;
    unsigned base = 10;
    size_t maxDigits = 2;
    switch (key) {
      case 'A':
        slot = &port;
        base = 16;
        maxDigits = 4;
        break;
      case 'I': slot = &irq; break;
      case 'D': slot = &dma; break;
      case 'H': slot = &highDma; break;
      case 'T': slot = &type; break;
      case 'P':
      case 'M':
      case 'E':
        // These fields must still be hex numbers, but their values are dropped. Because their slot
        // is new for each field, they may also be repeated.
        slot = &ignored;
        base = 16;
        maxDigits = 4;
        break;
      default: return Fail("unknown field");
    }
    if (slot != &ignored && slot->has_value()) return Fail("field given twice");
    *slot = Number(digits, base, maxDigits);
    if (!slot->has_value()) return Fail("field is not a number");
  }
  // The high DMA channel is not demanded here, since some cards have none and the others can fall
  // back on their row's default.
  if (!port || !irq || !dma || !type) return Fail("port, interrupt, DMA or type missing");

  // The type has to pick the row before the ranges are checked, because each card has its own
  // lists: port 210 passes for type 1 but not for type 2.
  const DeviceRow* row = AnnouncedBy(Variable::Blaster, *type);
  if (row == nullptr) return Fail("unknown card type");
  DeviceSettings s;
  s.device = row->device;
  const DeviceChoices& choices = row->choices;
  if (!Allowed(choices.ports, *port)) return Fail("port out of range");
  if (!Allowed(choices.irqs, *irq)) return Fail("interrupt out of range");
  if (!Allowed(choices.dmas, *dma)) return Fail("DMA channel out of range");
  s.port = static_cast<uint16_t>(*port);
  s.irq = static_cast<uint8_t>(*irq);
  s.dma = static_cast<uint8_t>(*dma);
  // A card without high DMA choices ignores an H field and keeps 0. For a Sound Blaster 16, "A220
  // I5 D1 T6" takes the default channel 5, which is checked like a given one.
  if (!choices.highDmas.empty()) {
    const unsigned high = highDma.value_or(row->defaults.highDma);
    if (!Allowed(choices.highDmas, high)) return Fail("high DMA channel out of range");
    s.highDma = static_cast<uint8_t>(high);
  }
  return {s, nullptr};
}

// "240,1,1,11,7": port (hex), playback and record DMA, GF1 and MIDI interrupt.
Parsed ParseUltrasound(std::string_view raw) {
  if (const char* problem = ShapeProblem(raw)) return Fail(problem);
  std::string_view rest = Trimmed(raw);
  unsigned fields[5];
  for (int i = 0; i < 5; ++i) {
    const size_t comma = std::min(rest.find(','), rest.size());
    // Blanks around the commas are not trimmed, so "240, 1,1,11,7" fails at its second field.
    const auto value = Number(rest.substr(0, comma), i == 0 ? 16 : 10, i == 0 ? 4 : 2);
    // An empty rest means that the text stopped right after a comma, as in "240,", so the message
    // speaks of missing fields and not of a bad number.
    if (!value) return Fail(rest.empty() ? "fields missing" : "field is not a number");
    fields[i] = *value;
    const bool last = i == 4;
    // The first four fields must be followed by a comma and the fifth must not. "240,1,1,11" fails
    // at its fourth field as too short, and "240,1,1,11,7,9" at its fifth as too long.
    if (last != (comma == rest.size())) return Fail(last ? "trailing characters" : "fields missing");
    rest = last ? std::string_view{} : rest.substr(comma + 1);
  }
  const DeviceRow* row = AnnouncedBy(Variable::Ultrasnd);
  if (row == nullptr) return Fail("no device takes this variable");
  const DeviceChoices& choices = row->choices;
  if (!Allowed(choices.ports, fields[0])) return Fail("port out of range");
  if (!Allowed(choices.dmas, fields[1]) || !Allowed(choices.highDmas, fields[2])) {
    return Fail("DMA channel out of range");
  }
  // The fifth field, the MIDI interrupt, must be valid for the whole value to count, though
  // DeviceSettings has no place for it and it is not passed on.
  if (!Allowed(choices.irqs, fields[3]) || !Allowed(choices.irqs, fields[4])) return Fail("interrupt out of range");
  DeviceSettings s;
  s.device = row->device;
  s.port = static_cast<uint16_t>(fields[0]);
  s.dma = static_cast<uint8_t>(fields[1]);
  s.highDma = static_cast<uint8_t>(fields[2]);
  s.irq = static_cast<uint8_t>(fields[3]);
  return {s, nullptr};
}

// "378": the printer port the DAC sits on (hex).
Parsed ParseDac(std::string_view raw) {
  if (const char* problem = ShapeProblem(raw)) return Fail(problem);
  const auto port = Number(Trimmed(raw), 16, 4);
  if (!port) return Fail("not a hex port");
  const DeviceRow* row = AnnouncedBy(Variable::Dac);
  if (row == nullptr) return Fail("no device takes this variable");
  if (!Allowed(row->choices.ports, *port)) return Fail("port out of range");
  DeviceSettings s;
  s.device = row->device;
  s.port = static_cast<uint16_t>(*port);
  return {s, nullptr};
}

std::optional<DeviceSettings> Consult(const char* name, const char* value, Parsed (*parse)(std::string_view),
                                      std::vector<std::string>& notes) {
  // An unset variable is no mistake and leaves no note, while one that is set but empty goes to
  // the parser and is noted.
  if (value == nullptr) return std::nullopt;
  // Never scan further than a plausible value: strnlen stops early.
  const Parsed parsed = parse(std::string_view(value, strnlen(value, kLongestValue + 1)));
  if (!parsed.settings) notes.push_back(std::string(name) + " ignored: " + parsed.problem);
  return parsed.settings;
}

int Preference(Device device) {
  const DeviceRow* row = FindDevice(device);
  // Rows that no variable announces have preference 0, so the PC speaker that DetectDevice starts
  // from loses to any announced device.
  return row != nullptr ? row->announcement.preference : 0;
}

}  // namespace

DeviceChoices ChoicesFor(Device device) {
  const DeviceRow* row = FindDevice(device);
  return row != nullptr ? row->choices : DeviceChoices{};
}

DeviceSettings DefaultSettings(Device device) {
  const DeviceRow* row = FindDevice(device);
  // A value outside the table comes back with its device as given and the other fields 0.
  if (row == nullptr) return {device};
  return row->defaults;
}

Detection DetectDevice(const char* blaster, const char* ultrasnd, const char* dac) {
  Detection detection;
  detection.best = DefaultSettings(Device::PcSpeaker);
  // All three variables are read before any is chosen, so an unusable one is noted even when
  // another wins. The braces evaluate in order, which fixes the order of the notes.
  const std::optional<DeviceSettings> found[] = {
      Consult("ULTRASND", ultrasnd, ParseUltrasound, detection.notes),
      Consult("BLASTER", blaster, ParseBlaster, detection.notes),
      Consult("DAC", dac, ParseDac, detection.notes),
  };
  for (const auto& settings : found) {
    // With a valid ULTRASND and a BLASTER of type 6, preference 5 beats 4 and the Ultrasound is
    // taken; on equal preferences the earlier one would stay.
    if (settings && Preference(settings->device) > Preference(detection.best.device)) detection.best = *settings;
  }
  return detection;
}

}  // namespace platform::sound
