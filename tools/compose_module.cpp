// compose_module SCORE OUT.mod
//
// Turns a text score (format described at the top of assets/vortan_9.score)
// into a 4-channel "M.K." module whose instruments are synthesized here as
// 8-bit signed PCM. The output depends on nothing but the score: no clock,
// fixed-seed noise, and only IEEE + - * / and floor in the synthesis, so the
// same score gives the same bytes on every run and every conforming machine.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Reads a score line by line into tracks, patterns and a play order, then lays the result out as
// module bytes in memory and writes them in one go. ParseScore checks as it reads, and each name
// must be defined above its first use, so BuildModule can look names up without handling a miss.
// The voice functions return floating-point waves; Store picks the sample rate from an
// instrument's home note, runs its voice, scales it to bytes and adds the loop layout. A mistake
// in the score travels as a ScoreError with its line number up to main, which prints it and leaves
// the output file unopened.
constexpr int kChannels = 4;
constexpr int kRows = 64;
constexpr int kSlots = 31;
constexpr int kOrderSlots = 128;
constexpr double kPaulaClock = 3546894.6;  // PAL: sample rate = clock / period

// ---------------------------------------------------------------------------
// Deterministic arithmetic

constexpr double kPi = 3.14159265358979323846;

// sin(2*pi*turns), by reduction to a quarter turn and a Taylor series.
double SineTurn(double turns) {
  // Taking off the nearest whole turn keeps large or negative arguments accurate. The two folds
  // below use the sine's mirror symmetry about a quarter turn: 0.4 becomes 0.1, which has the same
  // sine.
  double x = turns - std::floor(turns + 0.5);  // [-0.5, 0.5)
  if (x > 0.25) x = 0.5 - x;
  if (x < -0.25) x = -0.5 - x;
  const double a = 2.0 * kPi * x;
  const double a2 = a * a;
  double term = a;
  double sum = a;
  // Terms up to the 19th power. With x folded to a quarter turn, a is at most pi/2, where the
  // first dropped term is below 1e-15.
  for (int n = 1; n <= 9; ++n) {
    term = -term * a2 / ((2.0 * n) * (2.0 * n + 1.0));
    sum += term;
  }
  return sum;
}

// e^x, by halving until small, a Taylor series, then squaring back.
double Exp(double x) {
  // Exp(-2) halves twice to -0.5, where the series gives 0.6065, and squares twice: 0.3679, then
  // 0.1353. The count of squarings must equal the count of halvings.
  int halvings = 0;
  while (x > 0.5 || x < -0.5) {
    x *= 0.5;
    ++halvings;
  }
  double term = 1.0;
  double sum = 1.0;
  for (int n = 1; n <= 16; ++n) {
    term = term * x / n;
    sum += term;
  }
  for (int i = 0; i < halvings; ++i) sum *= sum;
  return sum;
}

// Round half away from zero, independent of the FP rounding mode.
long RoundHalfAway(double v) {
  // Negative values are rounded as their magnitude and negated, so 2.5 gives 3 and -2.5 gives -3;
  // floor(v + 0.5) alone would give -2.
  return v < 0.0 ? -static_cast<long>(std::floor(-v + 0.5)) : static_cast<long>(std::floor(v + 0.5));
}

// xorshift32: uniform noise in [-1, 1).
class Noise {
 public:
  // The seed must not be zero: the shifts and xors map zero to itself, and Next would then return
  // -1 for ever.
  explicit Noise(std::uint32_t seed) : state_(seed) {}
  double Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // Dividing by 2^31 maps the 32-bit state to 0..2, and taking off 1 centres it. Each call
    // advances the state, so a voice's noise depends on how many calls came before.
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  std::uint32_t state_;
};

// One-pole filter coefficient for a cut-off frequency.
double OnePole(double cutoff, double rate) { return 1.0 - Exp(-2.0 * kPi * cutoff / rate); }

// ---------------------------------------------------------------------------
// Notes and periods

// ProTracker's periods at finetune 0, C-1 to B-3.
constexpr std::array<std::uint16_t, 36> kPeriods = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                                    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                                    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// "C-2", "F#1": index 0..35 into kPeriods, or nothing when not a note.
std::optional<int> ParseNote(const std::string& text) {
  // The two strings are read in parallel, one semitone per position: position 6 is 'F' with '#'. A
  // pair with no position, such as E#, is no note. "C-2" gives (2 - 1) * 12 + 0 = 12, period 428.
  static const std::string kLetters = "CCDDEFFGGAAB";
  static const std::string kSharps = "-#-#--#-#-#-";
  if (text.size() != 3) return std::nullopt;
  const int octave = text[2] - '0';
  if (octave < 1 || octave > 3) return std::nullopt;
  for (int semitone = 0; semitone < 12; ++semitone) {
    if (text[0] == kLetters[semitone] && text[1] == kSharps[semitone]) return (octave - 1) * 12 + semitone;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Instruments
//
// A voice is synthesized for the sample rate at which its home note plays it.
// Pitched voices hold an exact whole number of cycles per loop (32 samples per
// cycle, 64 for the bass), so loops are seamless and all voices agree in tune.

struct Pcm {
  // Unquantized samples at whatever level the voice produces; Quantize scales the peak later, so
  // just the balance within a voice matters.
  std::vector<double> wave;
  // Counted from the start of `wave`; Store shifts it by the two silent bytes it puts in front.
  std::size_t loopStart = 0;   // samples
  std::size_t loopLength = 0;  // samples; 0 means not looped
};

// Band-limited sum of sines: sum over k of amp(k) * sin(2*pi*k*phase).
double Partials(double phase, int count, const std::function<double(int)>& amp) {
  // k * phase may run over many turns or below zero, since SineTurn reduces it. `count` has to
  // stay below half the samples per cycle, or the upper partials would alias.
  double sum = 0.0;
  for (int k = 1; k <= count; ++k) sum += amp(k) * SineTurn(k * phase);
  return sum;
}

// Band-limited sawtooth of 15 partials with a low-pass roll-off at `corner`.
double Saw(double phase, double corner) {
  // At k = corner the roll-off halves a partial. Fifteen partials fit the 32-sample cycles of the
  // voices that call this, where the limit is 16.
  return Partials(phase, 15, [corner](int k) { return 1.0 / k / (1.0 + (k / corner) * (k / corner)); });
}

// Phase in turns of an oscillator with `cycles` cycles per `period` samples;
// exact integer reduction keeps it periodic to the bit.
double LoopPhase(std::size_t t, std::size_t cycles, std::size_t period) {
  // The remainder is taken before the division, so t and t + period give the same double. With 129
  // cycles in 4096 samples, t = 64 and t = 4160 both reduce to 64 / 4096 * 1, that is (64 * 129) %
  // 4096 = 64.
  return static_cast<double>((t * cycles) % period) / static_cast<double>(period);
}

// Linear fade of the last `fraction` of a one-shot, so it ends on silence.
void FadeTail(std::vector<double>& wave, double fraction) {
  const std::size_t n = wave.size();
  // With 100 samples and a fraction of 0.2 the fade starts at 80: sample 80 keeps its full level
  // and sample 99 is scaled by 1/20. If the fraction covers less than one sample, `from` equals n
  // and the loop, with its division, does not run.
  const std::size_t from = n - static_cast<std::size_t>(n * fraction);
  for (std::size_t i = from; i < n; ++i) wave[i] *= static_cast<double>(n - i) / static_cast<double>(n - from);
}

// Raised-cosine fade-in over `length` samples (used before a loop starts).
double FadeIn(std::size_t t, std::size_t length) {
  // Full level from `length` on, so a fade no longer than the attack leaves the loop untouched.
  // Otherwise the sine runs from a quarter turn to three quarters, which gives 0 at t = 0 and 0.5
  // halfway.
  if (t >= length) return 1.0;
  return 0.5 - 0.5 * SineTurn(0.25 + 0.5 * static_cast<double>(t) / static_cast<double>(length));
}

// Soft saturation that keeps |x| < 1.
double Saturate(double x) { return x / (1.0 + (x < 0.0 ? -x : x)); }

// A sine whose pitch drops from 166 Hz towards 46 Hz, plus a few milliseconds of noise for the
// beat's edge. It is separate from Kick because Crash mixes the same wave in.
std::vector<double> KickWave(double rate) {
  const std::size_t n = static_cast<std::size_t>(0.32 * rate);
  std::vector<double> wave(n);
  Noise noise(0x6b1c4e37u);
  double phase = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = i / rate;
    const double pitch = 46.0 + 120.0 * Exp(-t / 0.03);
    const double body = SineTurn(phase) * Exp(-t / 0.15);
    const double click = 0.3 * noise.Next() * Exp(-t / 0.003);
    wave[i] = Saturate(1.8 * (body + click));
    // The phase is summed sample by sample because the pitch changes: multiplying the current
    // pitch by the time would bend the phase wrongly during the drop.
    phase += pitch / rate;
  }
  FadeTail(wave, 0.15);
  return wave;
}

// The loop fields keep their zero defaults, which makes this a one-shot; the hats do the same.
Pcm Kick(double rate) { return {KickWave(rate)}; }

// Two short decaying tones for the drum's skin under longer, high-passed noise for the wires. It
// has no loop, so FadeTail brings the end down to near silence.
Pcm Snare(double rate) {
  const std::size_t n = static_cast<std::size_t>(0.26 * rate);
  Pcm pcm;
  pcm.wave.resize(n);
  Noise noise(0x2f5a9d11u);
  const double hp = OnePole(900.0, rate);
  double low = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = i / rate;
    const double tone = 0.55 * SineTurn(190.0 * t) * Exp(-t / 0.04) + 0.3 * SineTurn(330.0 * t) * Exp(-t / 0.025);
    const double raw = noise.Next();
    // `low` follows the noise as a one-pole low-pass; subtracting it from the raw noise leaves the
    // part above about 900 Hz. It must be updated before the subtraction below.
    low += hp * (raw - low);
    const double hiss = 0.85 * (raw - low) * Exp(-t / 0.07);
    pcm.wave[i] = Saturate(1.5 * (tone + hiss));
  }
  FadeTail(pcm.wave, 0.2);
  return pcm;
}

// Noise through two high-pass stages, for a steeper cut than the snare's single one, under an
// exponential decay. `seconds` is the length and `decay` the time in which the level falls to 1/e.
std::vector<double> HissWave(double rate, double seconds, double decay, double cutoff, std::uint32_t seed) {
  const std::size_t n = static_cast<std::size_t>(seconds * rate);
  std::vector<double> wave(n);
  Noise noise(seed);
  const double hp = OnePole(cutoff, rate);
  double low1 = 0.0;
  double low2 = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double raw = noise.Next();
    low1 += hp * (raw - low1);
    const double once = raw - low1;
    // The second stage filters the output of the first, so it needs its own state and has to run
    // after it.
    low2 += hp * (once - low2);
    wave[i] = (once - low2) * Exp(-static_cast<double>(i) / rate / decay);
  }
  FadeTail(wave, 0.25);
  return wave;
}

Pcm Hat(double rate) { return {HissWave(rate, 0.09, 0.02, 6000.0, 0x51d3a7c5u)}; }
Pcm OpenHat(double rate) { return {HissWave(rate, 0.40, 0.12, 5500.0, 0x0c9e3b71u)}; }

// A cymbal over a kick: one channel of drums can start a section with both.
Pcm Crash(double rate) {
  Pcm pcm{HissWave(rate, 0.9, 0.32, 3000.0, 0x7a41e2d9u)};
  const std::vector<double> kick = KickWave(rate);
  for (std::size_t i = 0; i < pcm.wave.size(); ++i) {
    // The kick lasts 0.32 s against 0.9 s for the cymbal, hence the bounds test. Both are made at
    // the same rate, so the kick keeps its pitch. The sum may pass 1, which Quantize scales back.
    pcm.wave[i] = 0.8 * pcm.wave[i] + (i < kick.size() ? 0.75 * kick[i] : 0.0);
  }
  return pcm;
}

// Warm saw bass, 64 samples a cycle; its brightness falls over 16 cycles
// into a one-cycle loop.
Pcm Bass(double) {
  // Pitch is set by samples per cycle, so the rate is not needed: played at its home note the wave
  // sounds at rate / 64, an octave below a 32-sample voice with the same home note.
  constexpr std::size_t kCycle = 64;
  constexpr std::size_t kAttack = 16 * kCycle;
  // Both spectra lift the fundamental to 1.6 and differ in where the upper partials roll off:
  // around the 4th for the loop, around the 13th at the start.
  auto steady = [](int k) { return (k == 1 ? 1.6 : 1.0) / k / (1.0 + (k / 4.0) * (k / 4.0)); };
  auto bright = [](int k) { return (k == 1 ? 1.6 : 1.0) / k / (1.0 + (k / 13.0) * (k / 13.0)); };
  Pcm pcm;
  pcm.wave.resize(kAttack + kCycle);
  for (std::size_t t = 0; t < pcm.wave.size(); ++t) {
    // Falls from 1 to 0 over the attack and is squared so that brightness drops quickly at first:
    // halfway through, the mix is 0.25. It is exactly 0 throughout the loop, so each pass there
    // has the steady spectrum.
    const double left = t < kAttack ? 1.0 - static_cast<double>(t) / kAttack : 0.0;
    const double mix = left * left;
    const double phase = LoopPhase(t, 1, kCycle);
    // 28 partials stay under the limit of 32 for a 64-sample cycle.
    pcm.wave[t] = FadeIn(t, 8) * Partials(phase, 28, [&](int k) { return steady(k) + mix * (bright(k) - steady(k)); });
  }
  pcm.loopStart = kAttack;
  pcm.loopLength = kCycle;
  return pcm;
}

// Lead: pulse with its width swept once per loop, thickened by a saw
// 129/128 of its pitch; 128 cycles of 32 samples to the loop.
Pcm Lead(double) {
  constexpr std::size_t kLoop = 4096;
  constexpr std::size_t kAttack = 64;
  Pcm pcm;
  pcm.wave.resize(kAttack + kLoop);
  for (std::size_t t = 0; t < pcm.wave.size(); ++t) {
    // Width moves between 0.3 and 0.7 in one full sweep per loop, so it is back at its starting
    // value when the loop wraps.
    const double width = 0.5 + 0.2 * SineTurn(LoopPhase(t, 1, kLoop));
    const double main = LoopPhase(t, 128, kLoop);
    // A saw minus the same saw delayed by `width` is a pulse of that width. The delayed phase may
    // be negative, which SineTurn accepts.
    const double pulse = Saw(main, 9.0) - Saw(main - width, 9.0);
    // One cycle more than the main voice over the loop makes a slow beat that completes exactly
    // once per loop; a fractional cycle count would click at the seam.
    const double thick = Saw(LoopPhase(t, 129, kLoop), 6.0);
    pcm.wave[t] = FadeIn(t, kAttack) * (0.7 * pulse + 0.35 * thick);
  }
  pcm.loopStart = kAttack;
  pcm.loopLength = kLoop;
  return pcm;
}

// Chip voice for arpeggio chords: a narrow pulse, one 32-sample cycle looped.
Pcm Chip(double) {
  constexpr std::size_t kCycle = 32;
  Pcm pcm;
  // The first cycle carries the fade-in and the second, at full level, is the loop; they can't
  // share samples, or the fade would be heard on each pass.
  pcm.wave.resize(2 * kCycle);
  for (std::size_t t = 0; t < pcm.wave.size(); ++t) {
    const double phase = LoopPhase(t, 1, kCycle);
    pcm.wave[t] = FadeIn(t, kCycle) * (Saw(phase, 10.0) - Saw(phase - 0.25, 10.0));
  }
  pcm.loopStart = kCycle;
  pcm.loopLength = kCycle;
  return pcm;
}

// Pad: three soft saws a few cents apart (255, 256, 257 cycles of 32 samples
// per loop), rising in slowly.
Pcm Pad(double) {
  constexpr std::size_t kLoop = 8192;
  constexpr std::size_t kAttack = 4096;
  Pcm pcm;
  pcm.wave.resize(kAttack + kLoop);
  for (std::size_t t = 0; t < pcm.wave.size(); ++t) {
    // Whole cycle counts on either side of 256 make the saws drift apart and meet again at the
    // loop's end, giving a slow movement without a seam.
    const double sum = Saw(LoopPhase(t, 256, kLoop), 3.0) + 0.8 * Saw(LoopPhase(t, 257, kLoop), 3.0) +
                       0.8 * Saw(LoopPhase(t, 255, kLoop), 3.0);
    // The fade-in overlaps just the samples before the loop, which starts as the fade reaches 1.
    pcm.wave[t] = FadeIn(t, kAttack) * sum;
  }
  pcm.loopStart = kAttack;
  pcm.loopLength = kLoop;
  return pcm;
}

// Bell: phase modulation 1:1 with a falling index, and a quick partial at four
// times the pitch for the strike.
Pcm Bell(double rate) {
  const std::size_t n = static_cast<std::size_t>(1.4 * rate);
  Pcm pcm;
  pcm.wave.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = i / rate;
    // A cycle every 32 samples. As the bell is a one-shot, plain division will do where looped
    // voices use LoopPhase.
    const double phase = i / 32.0;
    const double index = 1.6 * Exp(-t / 0.18);
    // The index is in radians while SineTurn counts turns, hence the division by 2 pi. As it
    // decays the inner sine bends the phase less, and the tone falls back to a plain sine.
    const double body = SineTurn(phase + index / (2.0 * kPi) * SineTurn(phase));
    const double strike = 0.3 * SineTurn(4.0 * phase) * Exp(-t / 0.06);
    pcm.wave[i] = FadeIn(i, 16) * (body + strike) * Exp(-t / 0.45);
  }
  FadeTail(pcm.wave, 0.2);
  return pcm;
}

// The names a score may use for voices. ParseScore refuses other names, so the at() in Store finds
// its entry. A new voice needs an entry here.
const std::map<std::string, std::function<Pcm(double)>>& Voices() {
  static const std::map<std::string, std::function<Pcm(double)>> voices = {
      {"kick", Kick}, {"snare", Snare}, {"hat", Hat},   {"openhat", OpenHat}, {"crash", Crash},
      {"bass", Bass}, {"lead", Lead},   {"chip", Chip}, {"pad", Pad},         {"bell", Bell}};
  return voices;
}

// Scales to a peak of 124 and rounds to signed bytes.
std::vector<std::int8_t> Quantize(const std::vector<double>& wave) {
  double peak = 0.0;
  for (double v : wave) peak = std::max(peak, v < 0.0 ? -v : v);
  // A silent or empty wave has no peak; scale 0 then avoids a division by zero and yields zeros. A
  // peak of 124 stays inside the signed byte range of -128..127.
  const double scale = peak > 0.0 ? 124.0 / peak : 0.0;
  std::vector<std::int8_t> bytes(wave.size());
  for (std::size_t i = 0; i < wave.size(); ++i) bytes[i] = static_cast<std::int8_t>(RoundHalfAway(wave[i] * scale));
  return bytes;
}

// ---------------------------------------------------------------------------
// Score

struct ScoreError : std::runtime_error {
  // `line` is the score's line number, which main prints in front of the message.
  ScoreError(int at, const std::string& what) : std::runtime_error(what), line(at) {}
  int line;
};

// One instrument. `homeNote` indexes kPeriods and does two jobs: it sets the rate the voice is
// synthesized for, and it is the note played when a cell names the instrument alone. Slots run
// from 1, as 0 in a cell means no instrument.
struct Sample {
  int slot = 0;
  std::string voice;
  int homeNote = 0;
  int volume = 0;
  std::string name;
};

// One row of one channel; the defaults are an empty row. Effect 0 counts as a free column when
// PlaceSpeedAndTempo looks for room.
struct Cell {
  int note = -1;  // index into kPeriods
  int slot = 0;
  int effect = 0;  // 12 bits: command nibble and parameter
};

struct Score {
  std::string title;
  int speed = 6;
  int tempo = 125;
  std::map<std::string, Sample> samples;  // by label
  std::map<std::string, std::vector<Cell>> tracks;
  // In order of definition, which the sorted map below would lose. A pattern's position here is
  // its number in the module.
  std::vector<std::string> patternNames;
  std::map<std::string, std::array<std::vector<Cell>, kChannels>> patterns;
  std::vector<std::string> order;
  int orderLine = 0;  // the first 'order' line
};

// Splits a line into words; a double-quoted string is one word (quotes kept);
// a word starting with '#' starts a comment ("G#1" is a note).
std::vector<std::string> Words(const std::string& line, int lineNumber) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    // The test is made just where a word begins, so a '#' inside a word or a quoted text is kept.
    if (c == '#') break;
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    std::size_t end = i;
    if (c == '"') {
      // Spaces inside quotes belong to the word. The quotes stay on so that ParseText can tell a
      // text from a plain word.
      end = line.find('"', i + 1);
      if (end == std::string::npos) throw ScoreError(lineNumber, "unterminated string");
      ++end;
    } else {
      while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
    }
    words.push_back(line.substr(i, end - i));
    i = end;
  }
  return words;
}

int ParseNumber(const std::string& word, int low, int high, int line, const char* what) {
  int value = 0;
  // Six digits at most keep the value far from overflowing an int. Signs are refused as non-digits
  // below, so a negative number is reported as bad rather than out of range.
  if (word.empty() || word.size() > 6) throw ScoreError(line, std::string("bad ") + what + " '" + word + "'");
  for (char c : word) {
    if (c < '0' || c > '9') throw ScoreError(line, std::string("bad ") + what + " '" + word + "'");
    value = value * 10 + (c - '0');
  }
  if (value < low || value > high) {
    throw ScoreError(line,
                     std::string(what) + " " + word + " outside " + std::to_string(low) + ".." + std::to_string(high));
  }
  return value;
}

std::string ParseText(const std::string& word, std::size_t maxLength, int line) {
  // The limit applies to the text without its quotes; callers pass the width of the module field
  // it will fill, so PutText has nothing to cut.
  if (word.size() < 2 || word.front() != '"' || word.back() != '"') throw ScoreError(line, "expected a quoted text");
  std::string text = word.substr(1, word.size() - 2);
  if (text.size() > maxLength) throw ScoreError(line, "text longer than " + std::to_string(maxLength) + " characters");
  for (unsigned char c : text) {
    if (c < 32 || c > 126) throw ScoreError(line, "text must be printable ASCII");
  }
  return text;
}

// Names start with a lower-case letter, so they can't be mistaken for notes, which start with a
// capital, or for the marks "-", "." and "~".
bool IsName(const std::string& word) {
  if (word.empty() || word[0] < 'a' || word[0] > 'z') return false;
  return std::all_of(word.begin(), word.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

// Both letter cases are accepted. "C20" gives 0xC20: command C with parameter 0x20. Three digits
// keep the value within 12 bits.
int ParseEffect(const std::string& hex, int line) {
  if (hex.size() != 3) throw ScoreError(line, "effect '+" + hex + "' needs three hex digits");
  int value = 0;
  for (char c : hex) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) throw ScoreError(line, "effect '+" + hex + "' needs three hex digits");
    value = value * 16 + digit;
  }
  return value;
}

struct TrackDefaults {
  // 0 means the track names no instrument, and a note without a label is then an error.
  int slot = 0;     // instrument of bare notes
  // -1 means none given, since 0 is a valid volume.
  int volume = -1;  // Cxx added to notes without an effect
};

// Appends one cell word of a track to `cells`.
void ParseCell(const std::string& word, const Score& score, const TrackDefaults& defaults, std::vector<Cell>& cells,
               int line) {
  if (word[0] == '@') {
    // Copies the cells of a finished track as they stand, with their own instruments and effects;
    // the defaults of the current track don't apply to them. A track is stored at its 'end', so it
    // can't include itself.
    const auto found = score.tracks.find(word.substr(1));
    if (found == score.tracks.end()) throw ScoreError(line, "unknown track '" + word.substr(1) + "'");
    cells.insert(cells.end(), found->second.begin(), found->second.end());
    return;
  }
  if (word == "~") {
    // Carries the effect of the row above on without striking a note again, for effects that have
    // to be repeated on each row. On a track's first row there is nothing to carry and the cell
    // stays empty.
    Cell cell;
    if (!cells.empty()) cell.effect = cells.back().effect;
    cells.push_back(cell);
    return;
  }
  if (word == "^") {
    // Sets the volume to 0 without a note, which silences the channel.
    cells.push_back(Cell{-1, 0, 0xC00});
    return;
  }
  // "C-2:lead+C20" splits at '+' into the head "C-2:lead" and the effect C20, then at ':' into
  // note and label. Without a '+', find returns npos and substr takes the whole word.
  const std::size_t plus = word.find('+');
  const std::string head = word.substr(0, plus);
  Cell cell;
  if (plus != std::string::npos) cell.effect = ParseEffect(word.substr(plus + 1), line);
  // A "." strikes no note but may carry an effect, as in ".+C20"; it takes neither the track's
  // instrument nor its volume.
  if (head != ".") {
    const std::size_t colon = head.find(':');
    const std::string noteText = head.substr(0, colon);
    std::string label = colon == std::string::npos ? "" : head.substr(colon + 1);
    if (const auto note = ParseNote(noteText)) {
      cell.note = *note;
      if (label.empty() && defaults.slot == 0) throw ScoreError(line, "note '" + noteText + "' without an instrument");
    } else if (colon == std::string::npos) {
      label = noteText;  // a bare instrument plays its home note
    } else {
      throw ScoreError(line, "bad note '" + noteText + "'");
    }
    // The track's instrument is the fallback; a label in the cell replaces it below.
    cell.slot = defaults.slot;
    if (!label.empty()) {
      const auto sample = score.samples.find(label);
      if (sample == score.samples.end()) throw ScoreError(line, "unknown instrument or note '" + label + "'");
      cell.slot = sample->second.slot;
      if (cell.note < 0) cell.note = sample->second.homeNote;
    }
    // A written effect wins, because a cell has a single effect column. Even "+000" counts as
    // written and keeps the default volume off.
    if (plus == std::string::npos && defaults.volume >= 0) cell.effect = 0xC00 | defaults.volume;
  }
  cells.push_back(cell);
}

Score ParseScore(std::istream& in) {
  Score score;
  std::set<int> slots;
  std::string line;
  int lineNumber = 0;
  std::string openTrack;
  int openTrackLine = 0;
  TrackDefaults defaults;
  std::vector<Cell> cells;

  while (std::getline(in, line)) {
    ++lineNumber;
    const std::vector<std::string> w = Words(line, lineNumber);
    if (w.empty()) continue;
    // While a track is open, lines are read as cells until 'end', so keywords such as "pattern"
    // have no meaning here. An empty `openTrack` marks the state outside a track.
    if (!openTrack.empty()) {
      if (w[0] == "end") {
        if (w.size() != 1) throw ScoreError(lineNumber, "'end' takes nothing");
        // The empty test comes first because the remainder by zero would be undefined. 16 rows are
        // fine, as they repeat 4 times in a pattern; 24 are refused.
        if (cells.empty() || kRows % cells.size() != 0) {
          throw ScoreError(openTrackLine, "track '" + openTrack + "' has " + std::to_string(cells.size()) +
                                              " rows; it needs 64 or a divisor of 64");
        }
        score.tracks[openTrack] = cells;
        openTrack.clear();
        continue;
      }
      for (const std::string& word : w) ParseCell(word, score, defaults, cells, lineNumber);
      if (cells.size() > static_cast<std::size_t>(kRows))
        throw ScoreError(lineNumber, "track '" + openTrack + "' longer than 64 rows");
      continue;
    }
    // The word count is part of each match, so a known keyword with the wrong number of words
    // mostly ends in the "cannot read" error below.
    const std::string& key = w[0];
    if (key == "title" && w.size() == 2) {
      score.title = ParseText(w[1], 20, lineNumber);
    } else if (key == "speed" && w.size() == 2) {
      // Speed and tempo share effect F in the module, where a parameter below 32 is a speed and
      // one from 32 up a tempo. The two ranges must not overlap.
      score.speed = ParseNumber(w[1], 1, 31, lineNumber, "speed");
    } else if (key == "tempo" && w.size() == 2) {
      score.tempo = ParseNumber(w[1], 32, 255, lineNumber, "tempo");
    } else if (key == "sample" && w.size() == 7) {
      Sample sample;
      sample.slot = ParseNumber(w[1], 1, kSlots, lineNumber, "sample slot");
      const std::string& label = w[2];
      sample.voice = w[3];
      const auto home = ParseNote(w[4]);
      sample.volume = ParseNumber(w[5], 0, 64, lineNumber, "volume");
      sample.name = ParseText(w[6], 22, lineNumber);
      if (!IsName(label) || ParseNote(label)) throw ScoreError(lineNumber, "bad instrument label '" + label + "'");
      if (!Voices().count(sample.voice)) throw ScoreError(lineNumber, "unknown voice '" + sample.voice + "'");
      if (!home) throw ScoreError(lineNumber, "bad home note '" + w[4] + "'");
      sample.homeNote = *home;
      // insert reports false when the slot is already taken. Two labels on one slot would
      // overwrite each other in BuildModule.
      if (!slots.insert(sample.slot).second || score.samples.count(label)) {
        throw ScoreError(lineNumber, "sample slot or label defined twice");
      }
      score.samples[label] = sample;
    } else if (key == "track" && w.size() >= 2) {
      if (!IsName(w[1]) || score.tracks.count(w[1]))
        throw ScoreError(lineNumber, "bad or repeated track name '" + w[1] + "'");
      defaults = TrackDefaults{};
      // `i` walks over the optional parts: in "track low bass volume 40" it goes from 2 to 3 past
      // the instrument and to 5 past the volume. Anything left over gives the usage error.
      std::size_t i = 2;
      if (i < w.size() && w[i] != "volume") {
        const auto sample = score.samples.find(w[i]);
        if (sample == score.samples.end()) throw ScoreError(lineNumber, "unknown instrument '" + w[i] + "'");
        defaults.slot = sample->second.slot;
        ++i;
      }
      if (i + 2 == w.size() && w[i] == "volume") {
        defaults.volume = ParseNumber(w[i + 1], 0, 64, lineNumber, "volume");
        i += 2;
      }
      if (i != w.size()) throw ScoreError(lineNumber, "usage: track NAME [INSTRUMENT] [volume N]");
      openTrack = w[1];
      openTrackLine = lineNumber;
      cells.clear();
    } else if (key == "pattern" && w.size() == 2 + kChannels) {
      if (!IsName(w[1]) || score.patterns.count(w[1]))
        throw ScoreError(lineNumber, "bad or repeated pattern name '" + w[1] + "'");
      std::array<std::vector<Cell>, kChannels> channels;
      for (int c = 0; c < kChannels; ++c) {
        const std::string& name = w[2 + c];
        if (name == "-") {
          channels[c].assign(kRows, Cell{});
          continue;
        }
        const auto track = score.tracks.find(name);
        if (track == score.tracks.end()) throw ScoreError(lineNumber, "unknown track '" + name + "'");
        // Short tracks repeat to fill the pattern, so each channel holds exactly 64 cells, which
        // the [c][r] access in BuildModule relies on. The cells are copied.
        for (int r = 0; r < kRows; ++r) channels[c].push_back(track->second[r % track->second.size()]);
      }
      score.patterns[w[1]] = channels;
      score.patternNames.push_back(w[1]);
    } else if (key == "order" && w.size() >= 2) {
      // Further 'order' lines append to the first.
      if (score.order.empty()) score.orderLine = lineNumber;
      for (std::size_t i = 1; i < w.size(); ++i) {
        if (!score.patterns.count(w[i])) throw ScoreError(lineNumber, "unknown pattern '" + w[i] + "'");
        score.order.push_back(w[i]);
      }
    } else {
      throw ScoreError(lineNumber, "cannot read '" + key + "' line");
    }
  }
  if (!openTrack.empty()) throw ScoreError(openTrackLine, "track '" + openTrack + "' has no 'end'");
  if (score.order.empty()) throw ScoreError(lineNumber, "no order");
  if (score.order.size() > static_cast<std::size_t>(kOrderSlots - 1))
    throw ScoreError(lineNumber, "order longer than 127");
  // Players work out how many patterns a module holds from the highest number in its order table.
  // An unplayed last pattern would make them look for the sample data in the wrong place.
  for (const std::string& name : score.patternNames) {
    if (std::find(score.order.begin(), score.order.end(), name) == score.order.end()) {
      throw ScoreError(lineNumber, "pattern '" + name + "' is never played");
    }
  }
  // Also collects slot 0 from empty cells, which does no harm as instruments start at slot 1.
  std::set<int> played;
  for (const std::string& name : score.order) {
    for (const auto& channel : score.patterns.at(name)) {
      for (const Cell& cell : channel) played.insert(cell.slot);
    }
  }
  for (const auto& [label, sample] : score.samples) {
    if (!played.count(sample.slot)) throw ScoreError(lineNumber, "instrument '" + label + "' is never played");
  }
  return score;
}

// ---------------------------------------------------------------------------
// Module

void PutWord(std::vector<std::uint8_t>& out, std::size_t value) {
  // Module words are big-endian. The value must fit 16 bits, since higher bits are dropped;
  // Store's size limit sees to that for sample lengths.
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

void PutText(std::vector<std::uint8_t>& out, const std::string& text, std::size_t width) {
  // Short texts are filled up with zero bytes, so later fields keep their fixed offsets.
  for (std::size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}

// Sample data as stored: two silent bytes first (the player's idle loop for
// one-shots), even length, loop in whole words.
struct StoredSample {
  // Empty for an unused slot, which then has length 0 in its header and adds nothing to the sample
  // data.
  std::vector<std::int8_t> data;
  std::size_t loopStart = 0;
  // In bytes. Two bytes are the one-word loop that stands for "not looped".
  std::size_t loopLength = 2;
};

StoredSample Store(const Sample& sample) {
  // The rate at which the home note plays back: C-2 has period 428, so 3546894.6 / 428 is about
  // 8287 Hz. Using another note's period would shift the times and the fixed frequencies of the
  // drums.
  const double rate = kPaulaClock / kPeriods[sample.homeNote];
  const Pcm pcm = Voices().at(sample.voice)(rate);
  StoredSample stored;
  stored.data = {0, 0};
  const std::vector<std::int8_t> body = Quantize(pcm.wave);
  stored.data.insert(stored.data.end(), body.begin(), body.end());
  if (pcm.loopLength > 0) {
    // Shifted past the two leading zeros. The bass's loop start of 1024 becomes 1026, or word 513
    // in the header.
    stored.loopStart = pcm.loopStart + 2;
    stored.loopLength = pcm.loopLength;
  }
  // The padding goes at the end, after the loop positions are fixed, so it moves nothing.
  if (stored.data.size() % 2) stored.data.push_back(0);
  // Start and length are written halved, so an odd value would lose a byte and put the loop out of
  // tune. The size limit is the largest 16-bit count of words.
  if (stored.loopStart % 2 || stored.loopLength % 2 || stored.data.size() > 2 * 0xFFFFu) {
    throw std::logic_error("voice '" + sample.voice + "' does not fit a module sample");
  }
  return stored;
}

// The first pattern played carries the score's speed and tempo, in the first
// channels of row 0 without an effect of their own.
void PlaceSpeedAndTempo(const Score& score, std::array<std::vector<Cell>, kChannels>& first) {
  // Speed 6 and tempo 125 become 0xF06 and 0xF7D. A cell holds one effect, so they need two
  // channels; a note on row 0 that took its track's default volume already fills its column.
  std::vector<int> wanted = {0xF00 | score.speed, 0xF00 | score.tempo};
  for (auto& channel : first) {
    if (wanted.empty()) break;
    if (channel[0].effect == 0) {
      channel[0].effect = wanted.front();
      wanted.erase(wanted.begin());
    }
  }
  if (!wanted.empty())
    throw ScoreError(score.orderLine, "row 0 of pattern '" + score.order.front() + "' needs two free effect columns");
}

// Writes the parts in the fixed order of the format: title, 31 sample headers of 30 bytes, order
// table and tag, which make 1084 bytes, then 1024 bytes per pattern, then the sample data.
std::vector<std::uint8_t> BuildModule(const Score& score) {
  std::vector<std::uint8_t> out;
  PutText(out, score.title, 20);

  std::array<const Sample*, kSlots> bySlot{};
  // Turns the map sorted by label into slot order. The pointers refer into `score`, which outlives
  // them.
  for (const auto& [label, sample] : score.samples) bySlot[sample.slot - 1] = &sample;
  std::vector<StoredSample> stored(kSlots);
  for (int s = 0; s < kSlots; ++s) {
    if (bySlot[s]) stored[s] = Store(*bySlot[s]);
    PutText(out, bySlot[s] ? bySlot[s]->name : "", 22);
    // Lengths and loop positions are counted in words of two bytes, hence the halving here and
    // below.
    PutWord(out, stored[s].data.size() / 2);
    out.push_back(0);  // finetune
    out.push_back(static_cast<std::uint8_t>(bySlot[s] ? bySlot[s]->volume : 0));
    PutWord(out, stored[s].loopStart / 2);
    PutWord(out, stored[s].loopLength / 2);
  }

  out.push_back(static_cast<std::uint8_t>(score.order.size()));
  out.push_back(127);  // restart byte as the tracker wrote it; the song loops to its start
  // A copy, because the speed and tempo effects are added to the first pattern while `score` is
  // const.
  auto patterns = score.patterns;
  PlaceSpeedAndTempo(score, patterns.at(score.order.front()));
  std::map<std::string, int> number;
  // These numbers must match the order in which the patterns are written below, so both go by
  // `patternNames`. No number passes 126, as each pattern appears in an order of at most 127
  // entries.
  for (std::size_t i = 0; i < score.patternNames.size(); ++i) number[score.patternNames[i]] = static_cast<int>(i);
  for (int i = 0; i < kOrderSlots; ++i) {
    out.push_back(i < static_cast<int>(score.order.size()) ? static_cast<std::uint8_t>(number.at(score.order[i])) : 0);
  }
  PutText(out, "M.K.", 4);

  for (const std::string& name : score.patternNames) {
    const auto& channels = patterns.at(name);
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kChannels; ++c) {
        const Cell& cell = channels[c][r];
        const int period = cell.note >= 0 ? kPeriods[cell.note] : 0;
        // The slot number is split over two bytes around the 12-bit period. Slot 17, C-2 (period
        // 428, 0x1AC) and effect C20 give the bytes 11 AC 1C 20. Period 0 means no new note.
        out.push_back(static_cast<std::uint8_t>((cell.slot & 0xF0) | (period >> 8)));
        out.push_back(static_cast<std::uint8_t>(period & 0xFF));
        out.push_back(static_cast<std::uint8_t>(((cell.slot & 0x0F) << 4) | (cell.effect >> 8)));
        out.push_back(static_cast<std::uint8_t>(cell.effect & 0xFF));
      }
    }
  }
  // Sample data has no offsets in the file: players find it by adding up the header lengths, so it
  // must follow in slot order.
  for (const StoredSample& s : stored) {
    for (std::int8_t v : s.data) out.push_back(static_cast<std::uint8_t>(v));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: compose_module SCORE OUT.mod\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "compose_module: cannot open " << argv[1] << "\n";
    return 1;
  }
  std::vector<std::uint8_t> module;
  try {
    // The whole module is built before the output is opened, so a faulty score leaves an existing
    // file as it was.
    module = BuildModule(ParseScore(in));
  } catch (const ScoreError& e) {
    std::cerr << argv[1] << ":" << e.line << ": " << e.what() << "\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(module.data()), static_cast<std::streamsize>(module.size()));
  // Flushing here brings out a failed write, such as a full disk, while it can still change the
  // exit status. A file that could not be opened is caught by the same test.
  if (!out.flush()) {
    std::cerr << "compose_module: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
