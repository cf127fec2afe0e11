// Whole runs with --video against what a user sees of the file: a GIF made
// of pieces is one stream; a stop while the video is encoded keeps the
// pieces that are whole from its start, with their sound, and a second stop
// gives up at once; an encoder that ends badly is named with how it ended.
// A stand-in "ffmpeg" on PATH signals the program or fails where a test
// wants it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/ffmpeg_stand_in.h"
#include "tests/support/program_runner.h"
#include "tests/support/show_tables.h"
#include "tests/support/sound_test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FfmpegStandIn;
using testing_support::HaveFfmpeg;
using testing_support::MakeTempDir;
using testing_support::Quoted;
using testing_support::ReadWholeFile;
using testing_support::RealFfmpeg;
using testing_support::RunTessarine;

constexpr double kRetraceHz = 35043.0 / 500.0;

int64_t RetracesOf(std::string_view part) {
  for (const platform::ShowPart& p : DemoParts())
    if (part == p.name) return p.retraces;
  return 0;
}

// The 44100 Hz frames of sound before retrace `frame` of a video.
int64_t SamplesBefore(int64_t frame) { return (frame * 500 * 44100 + 35042) / 35043; }

// What ffprobe says of `file`, or "" when it cannot read it.
std::string Probe(const fs::path& file, const std::string& entries) {
  const fs::path out = file.string() + ".probe";
  const std::string command = "ffprobe -v error -count_frames -show_entries " + entries + " -of default=nw=1 " +
                              Quoted(file.string()) + " > " + Quoted(out.string());
  if (std::system(command.c_str()) != 0) return "";
  const std::string text = ReadWholeFile(out);
  fs::remove(out);
  return text;
}

// The number after "key=" in ffprobe's lines; -1 without one.
double Value(const std::string& probed, const std::string& key) {
  const size_t at = probed.find(key + "=");
  return at == std::string::npos ? -1 : std::atof(probed.c_str() + at + key.size() + 1);
}

// Everything ffmpeg says while it decodes the whole file: nothing for a
// file that plays.
std::string DecodingErrors(const fs::path& file) {
  const fs::path out = file.string() + ".errors";
  const std::string command =
      "ffmpeg -v error -nostdin -i " + Quoted(file.string()) + " -f null - 2> " + Quoted(out.string());
  const int status = std::system(command.c_str());
  std::string text = ReadWholeFile(out);
  fs::remove(out);
  return status == 0 ? text : "ffmpeg ended with " + std::to_string(status) + ": " + text;
}

// The video's sound, decoded; empty when it cannot be.
std::vector<int16_t> VideoSound(const fs::path& video) {
  const fs::path raw = video.string() + ".raw";
  const std::string decode = "ffmpeg -v error -nostdin -i " + Quoted(video.string()) +
                             " -map 0:a -f s16le -ac 2 -ar 44100 " + Quoted(raw.string());
  if (std::system(decode.c_str()) != 0) return {};
  const std::string bytes = ReadWholeFile(raw);
  fs::remove(raw);
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), 2 * samples.size());
  return samples;
}

// Whether a process is left whose command line names `dir`.
bool ProcessNaming(const fs::path& dir) {
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string line = ReadWholeFile(entry.path() / "cmdline");
    for (char& c : line)
      if (c == '\0') c = ' ';
    if (line.find(dir.string()) != std::string::npos && line.find("ffmpeg") != std::string::npos) return true;
  }
  return false;
}

// cube, wobbling and tunnel at 120 lines, two encoders at a time: six pieces
// of at most 250 retraces, and the capture of the same run beside them.
std::vector<std::string> StretchArgs(const fs::path& dir, const std::string& video) {
  return {"--headless",
          "--data",
          TESSARINE_ASSETS,
          "--keys",
          "7",
          "--from",
          "cube",
          "--to",
          "tunnel",
          "--video-size",
          "120",
          "--video-jobs",
          "2",
          "--capture",
          (dir / "capture").string(),
          "--video",
          (dir / video).string()};
}

// A stand-in that marks when the sound's encoder starts (once the show has
// ended), and, where the piece `piece` is encoded, waits for that mark and
// then runs `then` before the real ffmpeg.
std::string AfterTheShow(const fs::path& dir, const std::string& piece, const std::string& then) {
  const std::string mark = Quoted((dir / "sound-started").string());
  return FfmpegStandIn(dir, "case \"$*\" in *sound.raw*) : > " + mark + " ;; esac\n" + "case \"$*\" in *" + piece +
                                "*) i=0; while [ ! -e " + mark +
                                " ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i+1)); done\n" + then + " ;; esac\nexec " +
                                Quoted(RealFfmpeg()) + " \"$@\"\n");
}

// Of a GIF's bytes: how many headers and trailers it has, walking its blocks.
struct GifWalk {
  int headers = 0;
  int pictures = 0;
  bool endsInTrailer = false;
  bool whole = true;  // every block read to its end
};
GifWalk WalkGif(const std::string& d) {
  GifWalk walk;
  size_t i = 0;
  const auto byte = [&](size_t at) { return at < d.size() ? static_cast<uint8_t>(d[at]) : 0; };
  const auto table = [&](uint8_t flags) { return (flags & 0x80) ? size_t{3} << ((flags & 7) + 1) : 0; };
  const auto blocks = [&] {
    while (i < d.size() && byte(i) != 0) i += 1 + byte(i);
    ++i;
  };
  while (i < d.size()) {
    if (d.compare(i, 4, "GIF8") == 0) {
      ++walk.headers;
      i += 13 + table(byte(i + 10));
    } else if (byte(i) == 0x21) {
      i += 2;
      blocks();
    } else if (byte(i) == 0x2C) {
      ++walk.pictures;
      i += 10 + table(byte(i + 9)) + 1;
      blocks();
    } else if (byte(i) == 0x3B) {
      walk.endsInTrailer = i + 1 == d.size();
      ++i;
    } else {
      walk.whole = false;
      break;
    }
  }
  walk.whole = walk.whole && i == d.size();
  return walk;
}

// The tunnel is cut into two pieces; the GIF is one stream of all its
// pictures, which a decoder reads to the tunnel's end.
TEST(VideoWhole, AGifOfPiecesIsOneStream) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path dir = MakeTempDir("video-gif");
  const fs::path gif = dir / "tunnel.gif";
  const auto run = RunTessarine({"--headless", "--data", TESSARINE_ASSETS, "--keys", "7", "--from", "tunnel", "--to",
                                 "tunnel", "--video-size", "120", "--video-jobs", "2", "--video", gif.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const GifWalk walk = WalkGif(ReadWholeFile(gif));
  EXPECT_EQ(walk.headers, 1);
  EXPECT_TRUE(walk.whole && walk.endsInTrailer);
  // 20 pictures a second over the tunnel's retraces.
  const double seconds = RetracesOf("tunnel") / kRetraceHz;
  EXPECT_NEAR(walk.pictures, seconds * 20, 2);
  const std::string probed = Probe(gif, "format=duration:stream=nb_read_frames");
  EXPECT_EQ(Value(probed, "nb_read_frames"), walk.pictures) << probed;
  EXPECT_NEAR(Value(probed, "duration"), seconds, 0.06) << probed;
  EXPECT_EQ(DecodingErrors(gif), "");
  fs::remove_all(dir);
}

// A stop once the show has ended, as the fourth of six pieces begins to be
// encoded: the video holds the pieces from the start that were whole, up to
// the first one cut short where its encoder had got to, with their sound,
// put in place; one line says how much; the status is the signal's.
TEST(VideoStop, AStopWhileEncodingKeepsWhatIsWholeFromTheStart) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const struct {
    const char* name;
    int status;
  } signals[] = {{"INT", 130}, {"TERM", 143}, {"HUP", 129}};
  const int64_t recorded = RetracesOf("cube") + RetracesOf("wobbling") + RetracesOf("tunnel");
  for (const auto& s : signals) {
    SCOPED_TRACE(s.name);
    const fs::path dir = MakeTempDir("video-stop");
    testing_support::RunSetup setup;
    setup.environment = {AfterTheShow(dir, "piece3.nut", std::string("kill -") + s.name + " $PPID")};
    setup.timeoutSeconds = 300;  // only a hang's end
    const fs::path video = dir / "show.mkv";
    const auto run = RunTessarine(StretchArgs(dir, "show.mkv"), setup);
    EXPECT_EQ(run.status, s.status) << run.err;
    ASSERT_TRUE(fs::exists(video)) << run.err;
    const std::string probed = Probe(video, "stream=nb_read_frames:format=duration");
    const int64_t frames = static_cast<int64_t>(Value(probed, "nb_read_frames"));
    // Some of the show, not all of it.
    EXPECT_GT(frames, 0) << probed;
    EXPECT_LT(frames, recorded) << probed;
    EXPECT_EQ(DecodingErrors(video), "");
    char said[64];
    std::snprintf(said, sizeof said, "holds the first %.1f s of the %.1f s recorded", frames / kRetraceHz,
                  recorded / kRetraceHz);
    EXPECT_NE(run.err.find(said), std::string::npos) << said << " in " << run.err;
    // The sound is the capture's up to the video's end, whose last 10 ms
    // fade out as a stopped music does.
    const sound_test::Wav wav = sound_test::ReadWav((dir / "capture" / "audio.wav").string());
    ASSERT_TRUE(wav.valid);
    const std::vector<int16_t> sound = VideoSound(video);
    const size_t samples = 2 * static_cast<size_t>(SamplesBefore(frames));
    ASSERT_EQ(sound.size(), samples);
    ASSERT_GE(wav.samples.size(), samples);
    const size_t faded = 2 * 441;
    EXPECT_TRUE(std::equal(sound.begin(), sound.end() - faded, wav.samples.begin()));
    for (size_t i = sound.size() - faded; i < sound.size(); ++i)
      ASSERT_LE(std::abs(sound[i]), std::abs(wav.samples[i]) + 1) << i;
    // The last 2 ms below -42 dBFS, as every end of the music is.
    int peak = 0;
    for (size_t i = sound.size() - 2 * 88; i < sound.size(); ++i) peak = std::max(peak, std::abs(int{sound[i]}));
    EXPECT_LT(peak, 262);
    EXPECT_FALSE(ProcessNaming(dir));
    fs::remove_all(dir);
  }
}

// A second stop gives up at once: no video and none of its pieces is left,
// no encoder lives on, and the status is the signal's. A video that cannot
// hold even its first piece (its encoder stalled) is not left either.
TEST(VideoStop, ASecondStopOrNoWholePieceLeavesNothing) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const struct {
    const char* what;
    const char* piece;
    const char* then;
    int status;
  } cases[] = {
      {"a second stop", "piece3.nut", "kill -INT $PPID; sleep 0.5; kill -INT $PPID; sleep 1", 130},
      {"a stalled first piece", "piece0.nut", "kill -TERM $PPID; exec sleep 600", 143},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = MakeTempDir("video-stop-twice");
    testing_support::RunSetup setup;
    setup.environment = {AfterTheShow(dir, c.piece, c.then)};
    setup.timeoutSeconds = 300;
    const auto run = RunTessarine(StretchArgs(dir, "show.mkv"), setup);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find("not written"), std::string::npos) << run.err;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "bin" || name == "capture" || name == "sound-started") << name;
    }
    EXPECT_FALSE(ProcessNaming(dir));
    fs::remove_all(dir);
  }
}

// An encoder that ends badly is named, with how it ended: a piece's or the
// sound's, killed by a signal or ended with a status; the others' ends that
// the fault brought about are not what is said.
TEST(VideoStop, AnEncodersEndIsSaidAsItWas) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const struct {
    const char* what;
    const char* when;  // what its arguments hold
    const char* does;
    std::vector<std::string> said;
  } cases[] = {
      {"a piece's, killed",
       "piece2.nut",
       "kill -KILL $$",
       {"the encoder of piece 3 (from 7.1 s)", "killed by signal 9"}},
      {"a piece's, failed",
       "piece2.nut",
       "head -c 10000 >/dev/null; exit 1",
       {"the encoder of piece 3", "exit status 1"}},
      {"the sound's, killed", "sound.raw", "kill -KILL $$", {"the sound's encoder", "killed by signal 9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = MakeTempDir("video-encoder-end");
    testing_support::RunSetup setup;
    setup.environment = {FfmpegStandIn(dir, std::string("case \"$*\" in *") + c.when + "*) " + c.does +
                                                " ;; esac\nexec " + Quoted(RealFfmpeg()) + " \"$@\"\n")};
    setup.timeoutSeconds = 300;
    const auto run = RunTessarine(StretchArgs(dir, "show.mkv"), setup);
    EXPECT_EQ(run.status, 74) << run.err;
    for (const std::string& words : c.said)
      EXPECT_NE(run.err.find(words), std::string::npos) << words << " in " << run.err;
    EXPECT_EQ(run.err.find("was stopped"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "show.mkv"));
    fs::remove_all(dir);
  }
}

}  // namespace
