// Prints the benchmark report as one table: the medians of a Google Benchmark
// run (its JSON output, with repetitions and aggregates) and of whole
// headless shows timed by scripts/bench, each against the reference of its
// own run, with the targets and whether they are met.
//
// usage: bench_report --benchmarks FILE --show-ticks N --plain S,S,... --capture S,S,...
//   --show-ticks  retraces of one whole show (the rows of its frames.csv)
//   --plain       wall seconds of whole headless shows without capture
//   --capture     the same with --capture
//   --video-seconds N  the whole show's video length (with the end screen held)
//   --video-mp4 S,...  --video-mp4-cpu S,...  --video-mp4-bytes N
//                      whole shows as 1440x1080 .mp4: wall seconds, processor
//                      seconds of the program and its encoders, the file's size
//   --video-webm S,... --video-webm-cpu S,... --video-webm-bytes N   the same as .webm
//   --video-mkv S,...  whole shows as lossless 960x720 .mkv
//   --video-own S,...  --video-own-cpu S,...  whole shows as 1440x1080 .mp4 into a
//                      stand-in encoder that discards them: the program's own side
//   --cores N  --load "L to M"  the processors the videos had, the load average before and after them
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine/frontend.h"

namespace {

constexpr double kRetraceMilliseconds = 1000.0 / platform::kRetraceHz;

// The little of JSON that a benchmark report uses.
struct Json {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::vector<std::string> names;  // an object's members: names[i] is values[i]
  std::vector<Json> values;

  const Json* Member(const std::string& name) const {
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? nullptr : &values[static_cast<size_t>(it - names.begin())];
  }
};

class JsonReader {
 public:
  explicit JsonReader(std::string text) : text_(std::move(text)) {}

  std::optional<Json> Read() {
    Json value;
    if (!Value(value)) return std::nullopt;
    Skip();
    if (at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void Skip() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
  }
  bool Take(char c) {
    Skip();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool Word(const char* word) {
    const std::string w(word);
    if (text_.compare(at_, w.size(), w) != 0) return false;
    at_ += w.size();
    return true;
  }
  bool String(std::string& out) {
    if (!Take('"')) return false;
    while (at_ < text_.size() && text_[at_] != '"') {
      char c = text_[at_++];
      if (c == '\\' && at_ < text_.size()) {
        c = text_[at_++];
        if (c == 'n') c = '\n';
        if (c == 't') c = '\t';
        if (c == 'u') {  // not in the names and labels read here; kept as '?'
          at_ += 4;
          c = '?';
        }
      }
      out += c;
    }
    return Take('"');
  }
  bool Value(Json& value) {
    Skip();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '{') {
      value.kind = Json::kObject;
      ++at_;
      if (Take('}')) return true;
      do {
        std::string name;
        Json member;
        if (!String(name) || !Take(':') || !Value(member)) return false;
        value.names.push_back(std::move(name));
        value.values.push_back(std::move(member));
      } while (Take(','));
      return Take('}');
    }
    if (c == '[') {
      value.kind = Json::kArray;
      ++at_;
      if (Take(']')) return true;
      do {
        value.items.emplace_back();
        if (!Value(value.items.back())) return false;
      } while (Take(','));
      return Take(']');
    }
    if (c == '"') {
      value.kind = Json::kString;
      return String(value.text);
    }
    if (Word("true")) {
      value.kind = Json::kBool;
      value.number = 1;
      return true;
    }
    if (Word("false")) {
      value.kind = Json::kBool;
      return true;
    }
    if (Word("null")) return true;
    char* end = nullptr;
    value.kind = Json::kNumber;
    value.number = std::strtod(text_.c_str() + at_, &end);
    if (end == text_.c_str() + at_) return false;
    at_ = static_cast<size_t>(end - text_.c_str());
    return true;
  }

  std::string text_;
  size_t at_ = 0;
};

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Percent(double fraction) { return Format("%.3g %%", 100 * fraction); }

// A target and how far a figure is from it.
struct Target {
  enum Way { kAtMost, kAtLeast } way;
  double limit;
  std::string text;

  std::string Verdict(double value) const {
    const bool met = way == kAtMost ? value <= limit : value >= limit;
    if (met) return "met";
    const double missed = way == kAtMost ? value / limit - 1 : limit / value - 1;
    return "missed by " + Format("%.0f %%", 100 * missed);
  }
};

class Table {
 public:
  void Section(const std::string& title) { rows_.push_back({"", {}, {}, {}, {}, title}); }
  void Row(const std::string& measure, const std::string& median, const std::string& also = "",
           const std::string& target = "", const std::string& result = "") {
    rows_.push_back({measure, median, also, target, result, ""});
  }
  void Print() const {
    std::printf("%-44s %-18s %-20s %-22s %s\n", "measure", "median", "also", "target", "result");
    std::printf("%s\n", std::string(118, '-').c_str());
    for (const auto& row : rows_) {
      if (!row.section.empty()) {
        std::printf("%s\n", row.section.c_str());
        continue;
      }
      std::printf("  %-42s %-18s %-20s %-22s %s\n", row.measure.c_str(), row.median.c_str(), row.also.c_str(),
                  row.target.c_str(), row.result.c_str());
    }
  }

 private:
  struct Line {
    std::string measure, median, also, target, result, section;
  };
  std::vector<Line> rows_;
};

// The medians of a Google Benchmark run, by run name.
class Benchmarks {
 public:
  bool Load(const std::string& path, std::string& error) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::optional<Json> json = JsonReader(text.str()).Read();
    const Json* list = json ? json->Member("benchmarks") : nullptr;
    if (list == nullptr || list->kind != Json::kArray) {
      error = "cannot read the benchmark results in " + path;
      return false;
    }
    for (const Json& run : list->items) {
      const Json* name = run.Member("run_name");
      const Json* aggregate = run.Member("aggregate_name");
      if (name == nullptr) continue;
      if (aggregate != nullptr && aggregate->text == "median") medians_[name->text] = run;
      const Json* message = run.Member("error_message");
      if (message != nullptr && !message->text.empty()) errors_[name->text] = message->text;
    }
    return true;
  }

  const Json* Median(const std::string& name) const {
    const auto it = medians_.find(name);
    return it == medians_.end() ? nullptr : &it->second;
  }
  std::optional<double> Counter(const std::string& name, const std::string& counter) const {
    const Json* run = Median(name);
    const Json* value = run != nullptr ? run->Member(counter) : nullptr;
    if (value == nullptr || value->kind != Json::kNumber) return std::nullopt;
    return value->number;
  }
  // Why a case has no figure.
  std::string Missing(const std::string& name) const {
    const auto it = errors_.find(name);
    return it == errors_.end() ? "not measured" : "not measured: " + it->second;
  }
  // Every median whose run name starts with `prefix`, in name order.
  std::vector<std::pair<std::string, const Json*>> WithPrefix(const std::string& prefix) const {
    std::vector<std::pair<std::string, const Json*>> found;
    for (const auto& [name, run] : medians_) {
      if (name.rfind(prefix, 0) == 0) found.emplace_back(name, &run);
    }
    return found;
  }

 private:
  std::map<std::string, Json> medians_;
  std::map<std::string, std::string> errors_;
};

// A frame against the reference copy and the retrace interval.
void FrameRow(Table& table, const Benchmarks& runs, const std::string& measure, const std::string& name,
              const std::optional<Target>& target = std::nullopt, bool targetOnRetrace = false) {
  const std::optional<double> copies = runs.Counter(name, "x_memcpy");
  const std::optional<double> retrace = runs.Counter(name, "retrace");
  if (!copies || !retrace) {
    table.Row(measure, runs.Missing(name), "", target ? target->text : "");
    return;
  }
  const std::string result = target ? target->Verdict(targetOnRetrace ? *retrace : *copies) : "";
  table.Row(measure, Format("%.2f x memcpy", *copies), Percent(*retrace) + " retrace", target ? target->text : "",
            result);
}

// A window benchmark as a share of the retrace interval.
void RetraceRow(Table& table, const Benchmarks& runs, const std::string& measure, const std::string& name,
                const std::optional<Target>& target = std::nullopt) {
  const std::optional<double> retrace = runs.Counter(name, "retrace");
  if (!retrace) {
    table.Row(measure, runs.Missing(name), "", target ? target->text : "");
    return;
  }
  const std::string also = Format("%.3g ms", *retrace * kRetraceMilliseconds);
  table.Row(measure, Percent(*retrace) + " retrace", also, target ? target->text : "",
            target ? target->Verdict(*retrace) : "");
}

void ShowRow(Table& table, const std::string& measure, double showSeconds, const std::vector<double>& wall,
             const Target& target) {
  if (wall.empty()) {
    table.Row(measure, "not measured", "", target.text);
    return;
  }
  const double seconds = Median(wall);
  const double times = showSeconds / seconds;
  table.Row(measure, Format(times < 10 ? "%.1f x real time" : "%.0f x real time", times),
            Format("%.3f s wall", seconds), target.text, target.Verdict(times));
}

// A whole-show video's file, and whether its encoders kept every processor
// busy: the wall time against the processor time shared out over them.
void VideoRows(Table& table, const std::vector<double>& wall, const std::vector<double>& cpu, double bytes,
               double cores) {
  if (wall.empty()) return;
  table.Row("  its file", bytes > 0 ? Format("%.1f MB", bytes / 1e6) : "not measured");
  const Target spread{Target::kAtMost, 1.3, "<= 1.3 x CPU / cores"};
  if (cpu.empty() || cores <= 0) {
    table.Row("  wall against CPU / cores", "not measured", "", spread.text);
    return;
  }
  const double ratio = Median(wall) / (Median(cpu) / cores);
  table.Row("  wall against CPU / cores", Format("%.2f x", ratio), Format("%.0f CPU s", Median(cpu)), spread.text,
            spread.Verdict(ratio));
}

// The window front-end's processor use while the show plays in real time:
// processor seconds over wall seconds for the whole process, over at least
// ten seconds of effects, split into the show, the present path and the
// rest; target at most 10 % of one core. Its measurement is to come with the
// window front-end; until then the row says so.
// `window`: the whole process's share of a core, then the show's, the
// presents' and the rest's (percent, from scripts/bench-window); empty when
// it could not be measured.
void RealTimeWindowRows(Table& table, const std::string& title, const std::vector<double>& window) {
  table.Section("The window in real time (Xvfb): " + title);
  const Target target{Target::kAtMost, 10, "<= 10 % of a core"};
  if (window.size() != 4) {
    table.Row("processor use, whole process", "not measured", "", target.text, "");
    return;
  }
  table.Row("processor use, whole process", Format("%.3g %% of a core", window[0]), "", target.text,
            target.Verdict(window[0]));
  table.Row("  of it: the show", Format("%.3g %% of a core", window[1]));
  table.Row("  of it: the present path", Format("%.3g %% of a core", window[2]));
  table.Row("  of it: the rest (audio, X, start-up)", Format("%.3g %% of a core", window[3]));
}

std::vector<double> Numbers(const std::string& list) {
  std::vector<double> values;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (!item.empty()) values.push_back(std::atof(item.c_str()));
  }
  return values;
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: bench_report --benchmarks FILE --show-ticks N --plain S,S,... --capture S,S,... [--capture-two-cores "
      "S,S,...] [--window CPU,SHOW,PRESENT,REST] [--window-crt CPU,SHOW,PRESENT,REST] [--video-seconds N] [--video-mp4 "
      "S,... --video-mp4-cpu S,... --video-mp4-bytes N] [--video-webm S,... --video-webm-cpu S,... --video-webm-bytes "
      "N] [--video-mkv S,...] [--video-own S,... --video-own-cpu S,...] [--cores N] [--load \"L to M\"]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string benchmarksFile;
  double showTicks = 0;
  std::vector<double> plain, capture, captureTwoCores, window, windowCrt, videoMp4, videoMp4Cpu, videoWebm,
      videoWebmCpu, videoMkv, videoOwn, videoOwnCpu;
  double videoSeconds = 0, videoMp4Bytes = 0, videoWebmBytes = 0, cores = 0;
  std::string load;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--benchmarks") benchmarksFile = value;
    else if (option == "--show-ticks") showTicks = std::atof(value.c_str());
    else if (option == "--plain") plain = Numbers(value);
    else if (option == "--capture") capture = Numbers(value);
    else if (option == "--capture-two-cores") captureTwoCores = Numbers(value);
    else if (option == "--window") window = Numbers(value);
    else if (option == "--window-crt") windowCrt = Numbers(value);
    else if (option == "--video-seconds") videoSeconds = std::atof(value.c_str());
    else if (option == "--video-mp4") videoMp4 = Numbers(value);
    else if (option == "--video-mp4-cpu") videoMp4Cpu = Numbers(value);
    else if (option == "--video-mp4-bytes") videoMp4Bytes = std::atof(value.c_str());
    else if (option == "--video-webm") videoWebm = Numbers(value);
    else if (option == "--video-webm-cpu") videoWebmCpu = Numbers(value);
    else if (option == "--video-webm-bytes") videoWebmBytes = std::atof(value.c_str());
    else if (option == "--video-mkv") videoMkv = Numbers(value);
    else if (option == "--video-own") videoOwn = Numbers(value);
    else if (option == "--video-own-cpu") videoOwnCpu = Numbers(value);
    else if (option == "--cores") cores = std::atof(value.c_str());
    else if (option == "--load") load = value;
    else return Usage();
  }
  if (benchmarksFile.empty() || argc % 2 == 0) return Usage();
  Benchmarks runs;
  std::string error;
  if (!runs.Load(benchmarksFile, error)) {
    std::fprintf(stderr, "bench_report: %s\n", error.c_str());
    return 1;
  }

  const Json* reference = runs.Median("BM_MemcpyReference");
  const Json* repetitions = reference != nullptr ? reference->Member("repetitions") : nullptr;
  const double showSeconds = showTicks / platform::kRetraceHz;
  std::printf("Medians of %g repetitions of each benchmark and of %zu whole shows each way.\n",
              repetitions != nullptr ? repetitions->number : 0.0, plain.size());
  const Json* copyTime = reference != nullptr ? reference->Member("cpu_time") : nullptr;
  const Json* copyUnit = reference != nullptr ? reference->Member("time_unit") : nullptr;
  if (copyTime != nullptr && copyUnit != nullptr) {
    std::printf("Reference: a 64000-byte memcpy (%.4g %s here), timed again before each case; a retrace is %.2f ms.\n",
                copyTime->number, copyUnit->text.c_str(), kRetraceMilliseconds);
  }
  std::printf("One whole show: %.0f retraces = %.2f s of machine time.\n\n", showTicks, showSeconds);

  Table table;
  table.Section("Frames");
  FrameRow(table, runs, "memcpy reference (check: near 1)", "BM_MemcpyReference");
  FrameRow(table, runs, "plasma", "BM_PlasmaFrame", Target{Target::kAtMost, 1.5, "<= 1.5 x memcpy"});
  FrameRow(table, runs, "tunnel", "BM_TunnelFrame/manual_time", Target{Target::kAtMost, 4.0, "<= 4 x memcpy"});
  FrameRow(table, runs, "tunnel, byte by byte (without AVX2)", "BM_TunnelFrameFromTables");
  FrameRow(table, runs, "cube, frames in show order", "WireframeInShowOrder/cube");
  FrameRow(table, runs, "wobbling sphere, frames in show order", "WireframeInShowOrder/wobbling");
  FrameRow(table, runs, "tumbling sphere, frames in show order", "WireframeInShowOrder/tumbling");
  FrameRow(table, runs, "faceted sphere, frames in show order", "WireframeInShowOrder/faceted");
  FrameRow(table, runs, "trailing sphere, frames in show order", "WireframeInShowOrder/trailing");
  FrameRow(table, runs, "growing sphere, frames in show order", "WireframeInShowOrder/growing",
           Target{Target::kAtMost, 0.01, "<= 1 % retrace"}, true);
  FrameRow(table, runs, "star sphere, frames in show order", "WireframeInShowOrder/star");

  table.Section("The window (Xvfb where no display is attached)");
  RetraceRow(table, runs, "present path, graphics", "BM_PresentGraphics/real_time",
             Target{Target::kAtMost, 0.05, "<= 5 % retrace"});
  RetraceRow(table, runs, "present path, text", "BM_PresentText/real_time");
  RetraceRow(table, runs, "text screen render, 80x25 into 720x400", "BM_RenderTextScreen");
  RetraceRow(table, runs, "scaler, graphics into 1440x1080: nearest", "BM_ScaleNearest1440");
  RetraceRow(table, runs, "scaler, graphics into 1440x1080: sharp", "BM_ScaleSharp1440",
             Target{Target::kAtMost, 0.05, "<= 5 % retrace"});
  RetraceRow(table, runs, "scaler, graphics into 1440x1080: sharp + CRT", "BM_ScaleCrt1440",
             Target{Target::kAtMost, 0.05, "<= 5 % retrace"});
  RetraceRow(table, runs, "scaler, text into 1440x1080: sharp", "BM_ScaleSharpText1440");

  table.Section("Whole show, headless, with the Sound Blaster 16's music");
  ShowRow(table, "without capture", showSeconds, plain, Target{Target::kAtLeast, 300, ">= 300 x real time"});
  ShowRow(table, "with --capture", showSeconds, capture, Target{Target::kAtLeast, 250, ">= 250 x real time"});
  if (!captureTwoCores.empty()) {
    ShowRow(table, "with --capture, two processors (taskset)", showSeconds, captureTwoCores,
            Target{Target::kAtLeast, 60, ">= 60 x real time"});
  }

  table.Section(
      "Whole show as a video, with music" +
      (load.empty() ? std::string() : " (" + Format("%.0f processors", cores) + ", load average " + load + ")"));
  // A video lasts longer than the show by the end screen's hold.
  const double videoLength = videoSeconds > 0 ? videoSeconds : showSeconds;
  ShowRow(table, ".mp4, 1440x1080", videoLength, videoMp4, Target{Target::kAtLeast, 4, ">= 4 x real time"});
  VideoRows(table, videoMp4, videoMp4Cpu, videoMp4Bytes, cores);
  ShowRow(table, ".webm, 1440x1080", videoLength, videoWebm, Target{Target::kAtLeast, 2, ">= 2 x real time"});
  VideoRows(table, videoWebm, videoWebmCpu, videoWebmBytes, cores);
  {
    const Target size{Target::kAtMost, 1, "<= the .mp4's"};
    if (videoWebmBytes > 0 && videoMp4Bytes > 0) {
      table.Row("  its file against the .mp4's", Format("%.2f x", videoWebmBytes / videoMp4Bytes), "", size.text,
                size.Verdict(videoWebmBytes / videoMp4Bytes));
    } else {
      table.Row("  its file against the .mp4's", "not measured", "", size.text);
    }
  }
  ShowRow(table, ".mkv lossless, 960x720", videoLength, videoMkv, Target{Target::kAtLeast, 3, ">= 3 x real time"});
  {
    const Target own{Target::kAtMost, 2, "<= 2 s"};
    if (videoOwn.empty()) {
      table.Row("own side, .mp4 1440x1080, encoder discards", "not measured", "", own.text);
    } else {
      const double seconds = Median(videoOwn);
      table.Row("own side, .mp4 1440x1080, encoder discards", Format("%.2f s wall", seconds),
                Format("%.0f x real time", videoLength / seconds), own.text, own.Verdict(seconds));
    }
    // The program's own processor time against the whole .mp4 job's.
    const Target share{Target::kAtMost, 10, "<= 10 % of the .mp4's"};
    if (videoOwnCpu.empty() || videoMp4Cpu.empty()) {
      table.Row("  its processor time", "not measured", "", share.text);
    } else {
      const double percent = 100 * Median(videoOwnCpu) / Median(videoMp4Cpu);
      table.Row("  its processor time", Format("%.1f %%", percent), Format("%.1f s", Median(videoOwnCpu)), share.text,
                share.Verdict(percent));
    }
  }

  table.Section("Audio, one second of music rendered");
  for (const auto& [name, run] : runs.WithPrefix("BM_RenderOneSecond/")) {
    const Json* label = run->Member("label");
    const Json* share = run->Member("x_realtime");
    if (share == nullptr) continue;
    table.Row(label != nullptr ? label->text : name, Percent(share->number) + " real time");
  }

  RealTimeWindowRows(table, "sharp, 960x720", window);
  RealTimeWindowRows(table, "--crt, fullscreen 1920x1080 (picture 1440x1080)", windowCrt);
  table.Print();
  return 0;
}
