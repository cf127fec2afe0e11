// The video kinds' table and the plan made from it, without ffmpeg: each row
// whole, a kind known by its name and by a file's first bytes, --help's and
// the manual's words made from the rows, and the plan of a video (its size,
// its pieces, its encoders and their threads, and what is refused) on a show
// of parts made for the test.
#include <gtest/gtest.h>

#include <set>
#include <span>
#include <tuple>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/options.h"
#include "platform/host/record/video_format.h"
#include "platform/host/record/video_plan.h"
#include "platform/machine/show_marker.h"
#include "sequence/demo.h"

namespace platform {
namespace {

using namespace std::string_view_literals;

std::string ExtensionOf(const VideoFormat* format) { return format == nullptr ? "none" : format->extension; }

TEST(VideoFormats, EveryRowIsWhole) {
  std::set<std::string> extensions;
  for (const VideoFormat& f : VideoFormats()) {
    const std::string ext = f.extension;
    EXPECT_TRUE(ext.size() > 1 && ext[0] == '.') << ext;
    for (const char c : ext) EXPECT_FALSE(c >= 'A' && c <= 'Z') << ext << " is matched in lower case";
    EXPECT_TRUE(extensions.insert(ext).second) << ext << " twice";
    EXPECT_STRNE(f.muxer, "") << ext;
    EXPECT_STRNE(f.videoEncoder, "") << ext;
    EXPECT_NE(f.pictureOptions, nullptr) << ext;
    EXPECT_STRNE(f.manual, "") << ext << " is not in the manual";
    EXPECT_FALSE(f.heads.empty()) << ext << " cannot be recognised for --overwrite";
    EXPECT_TRUE(f.defaultHeight >= kSmallestVideoHeight && f.defaultHeight <= kLargestVideoHeight &&
                f.defaultHeight % 2 == 0)
        << ext << " " << f.defaultHeight;
    EXPECT_TRUE(f.withoutForce.retraces == 0 ||
                (f.withoutForce.bytesPerRetracePixel > 0 && *f.withoutForce.what != '\0'))
        << ext;
    if (f.soundEncoder != nullptr) {
      EXPECT_STRNE(f.soundPiece.file, "") << ext;
      EXPECT_STRNE(f.soundPiece.muxer, "") << ext;
      EXPECT_FALSE(f.soundOptions.empty()) << ext;
    }
  }
}

TEST(VideoFormats, AKindFollowsTheNamesExtensionInAnyCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"show.mp4", ".mp4"}, {"UP.MP4", ".mp4"}, {"a.Mov", ".mov"},     {"dir.mkv/show.webm", ".webm"},
      {"x.mkv", ".mkv"},    {"x.GIF", ".gif"},  {"x.webp", ".webp"},   {"show.avi", "none"},
      {".mp4", "none"},     {"mp4", "none"},    {"x.mp4.txt", "none"}, {"", "none"},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(ExtensionOf(VideoFormatOf(path)), kind) << path;
}

// The messages name every kind, in the table's order.
TEST(VideoFormats, TheExtensionsAreNamedInTheTablesOrder) {
  std::string named;
  for (const VideoFormat& f : VideoFormats()) named += (named.empty() ? "" : ", ") + std::string(f.extension);
  EXPECT_EQ(VideoExtensions(), named);
  EXPECT_EQ(VideoExtensions().rfind(".mp4, .mov, ", 0), 0u) << VideoExtensions();
}

// The first bytes of each kind's files, as the containers' own descriptions
// give them (and as ffmpeg writes them), and of files that are none: a kind
// that shares its container with another is known as the first of them.
TEST(VideoFormats, AnExistingFileIsKnownByItsFirstBytes) {
  const std::pair<std::string_view, const char*> cases[] = {
      {"\0\0\0\x20"
       "ftypisom\0\0\x02\0"sv,
       ".mp4"},  // ISO media's ftyp box
      {"\0\0\0\x14"
       "ftypqt  \0\0\x02\0"sv,
       ".mp4"},                                         // QuickTime's
      {"\x1A\x45\xDF\xA3\x9F\x42\x86\x81"sv, ".webm"},  // EBML: Matroska or WebM
      {"GIF89a\x80\0`\0"sv, ".gif"},
      {"GIF87a\x80\0`\0"sv, ".gif"},
      {"RIFF\x70\0\0\0WEBPVP8 "sv, ".webp"},
      {"RIFF\x70\0\0\0WAVEfmt "sv, "none"},  // a WAV file
      {"\x89PNG\r\n\x1A\n\0\0\0\x0D"sv, "none"},
      {"GIF88a\x80\0`\0"sv, "none"},
      {"\0\0\0\x20"
       "ftip"sv,
       "none"},
      {"\x1A\x45\xDF"sv, "none"},  // too short for its mark
      {"RIFF\x70\0\0\0WEB"sv, "none"},
      {"the user's own"sv, "none"},
      {""sv, "none"},
  };
  for (const auto& [head, kind] : cases) {
    EXPECT_EQ(ExtensionOf(VideoFormatOfHead(head)), kind) << testing::PrintToString(std::string(head));
  }
  for (const VideoFormat& f : VideoFormats())
    for (std::string_view mark : f.heads) EXPECT_LE(mark.size(), LongestVideoHead()) << f.extension;
}

// --help names the kinds that have words for it, those with the same words
// together; the manual names every kind with its words and its size; the
// heights that are not the first kind's are named after it.
TEST(VideoFormats, HelpAndManualAreMadeFromTheRows) {
  const std::vector<VideoFormat> rows = {
      {.extension = ".a", .help = "plays", .manual = "A1, {size}", .defaultHeight = 1080},
      {.extension = ".b", .manual = "A1, {size}", .defaultHeight = 1080},
      {.extension = ".c", .help = "for clips", .manual = "{size}, clips", .defaultHeight = 480},
      {.extension = ".d", .help = "for clips", .manual = "{size}, clips", .defaultHeight = 480},
      {.extension = ".e", .help = "for clips", .manual = "{size}, clips", .defaultHeight = 100},
      {.extension = ".f", .help = "plays", .manual = "A1", .defaultHeight = 1080},
  };
  EXPECT_EQ(VideoKindsHelp(rows), ".a plays, .c, .d and .e for clips, .f plays");
  EXPECT_EQ(VideoKindsManual(rows),
            "*.a* or *.b* (A1, 1440x1080), *.c* or *.d* (640x480, clips), *.e* (134x100, clips), *.f* (A1)");
  EXPECT_EQ(VideoHeightsHelp(rows), "default 1080; .c and .d 480, .e 100");
  EXPECT_EQ(VideoHeightsHelp(std::vector<VideoFormat>(rows.begin(), rows.begin() + 2)), "default 1080");

  // The table's own: every kind in the manual, every kind with words in --help.
  const std::string help = VideoKindsHelp(), manual = VideoKindsManual();
  for (const VideoFormat& f : VideoFormats()) {
    EXPECT_NE(manual.find(std::string("*") + f.extension + "*"), std::string::npos) << f.extension << ": " << manual;
    if (*f.help != '\0') {
      EXPECT_NE(help.find(f.extension), std::string::npos) << f.extension << ": " << help;
    }
  }
}

// A show of five parts: 99, 600, 1, 800 and 250 retraces (1750).
constexpr ShowPart kTestShow[] = {{"intro", 99}, {"long", 600}, {"short", 1}, {"star", 800}, {"end", 250}};

class VideoPlanTest : public testing::Test {
 protected:
  void SetUp() override {
    declared_ = DeclaredShowParts();
    DeclareShowParts(kTestShow);
  }
  void TearDown() override { DeclareShowParts(declared_); }

 private:
  std::span<const ShowPart> declared_;
};

// A plan in a line: "1440x1080, parts 0-4, 1750 retraces, 10 pieces, 4
// encoders x 4 threads, cut", ", whole file" when the one piece is the file.
std::string Described(const VideoPlan& plan) {
  return std::to_string(plan.width) + "x" + std::to_string(plan.height) + ", parts " + std::to_string(plan.firstPart) +
         "-" + std::to_string(plan.lastPart) + ", " + std::to_string(plan.retraces) + " retraces, " +
         std::to_string(plan.pieces) + " pieces, " + std::to_string(plan.encoders) + " encoders x " +
         std::to_string(plan.threads) + " threads" + (plan.cutting ? ", cut" : "") +
         (plan.wholeFile ? ", whole file" : "");
}

TEST_F(VideoPlanTest, SizesPiecesAndEncodersFollowTheRequest) {
  const std::tuple<const char*, VideoRequest, const char*> cases[] = {
      // Pieces: 1 for the intro, 3 for 600 retraces, 1, 4 for 800, and 1 for
      // exactly 250; four encoders with four times their share of 4.
      {"the whole show",
       {.path = "x.mp4", .processors = 4},
       "1440x1080, parts 0-4, 1750 retraces, 10 pieces, 4 encoders x 4 threads, cut"},
      {"one part",
       {.path = "x.mkv", .fromPart = "long", .toPart = "long", .processors = 15},
       "960x720, parts 1-1, 600 retraces, 3 pieces, 3 encoders x 20 threads, cut"},
      {"a stretch to the end",
       {.path = "x.webm", .fromPart = "star", .processors = 2},
       "1440x1080, parts 3-4, 1050 retraces, 5 pieces, 2 encoders x 4 threads, cut"},
      {"one encoder asked for",
       {.path = "x.mp4", .jobs = 1, .processors = 8},
       "1440x1080, parts 0-4, 1750 retraces, 10 pieces, 1 encoders x 32 threads"},
      {"more encoders asked for than pieces",
       {.path = "x.mp4", .fromPart = "short", .toPart = "short", .jobs = 64, .processors = 3},
       "1440x1080, parts 2-2, 1 retraces, 1 pieces, 1 encoders x 12 threads"},
      {"three encoders on four processors",
       {.path = "x.mov", .toPart = "long", .jobs = 3, .processors = 4},
       "1440x1080, parts 0-1, 699 retraces, 4 pieces, 3 encoders x 6 threads, cut"},
      {"a kind not cut in pieces",
       {.path = "x.webp", .processors = 4},
       "640x480, parts 0-4, 1750 retraces, 1 pieces, 1 encoders x 16 threads, whole file"},
      {"a GIF of 1500 retraces, the most without --force",
       {.path = "x.GIF", .toPart = "star", .processors = 2},
       "640x480, parts 0-3, 1500 retraces, 9 pieces, 2 encoders x 4 threads, cut"},
      {"a longer GIF with --force",
       {.path = "x.gif", .force = true},
       "640x480, parts 0-4, 1750 retraces, 10 pieces, 1 encoders x 4 threads"},
      {"a height of its own",
       {.path = "x.mp4", .height = 1078, .toPart = "intro"},
       "1438x1078, parts 0-0, 99 retraces, 1 pieces, 1 encoders x 4 threads"},
      {"the smallest height",
       {.path = "x.mkv", .height = 100, .toPart = "intro"},
       "134x100, parts 0-0, 99 retraces, 1 pieces, 1 encoders x 4 threads"},
      {"the largest height",
       {.path = "x.mkv", .height = 4320, .toPart = "intro"},
       "5760x4320, parts 0-0, 99 retraces, 1 pieces, 1 encoders x 4 threads"},
  };
  for (const auto& [what, request, planned] : cases) {
    VideoPlan plan;
    std::string error;
    ASSERT_TRUE(PlanVideo(request, plan, error)) << what << ": " << error;
    EXPECT_EQ(plan.format, VideoFormatOf(request.path)) << what;
    EXPECT_EQ(Described(plan), planned) << what;
  }
}

// Each kind's default size, as docs/video.md gives them.
TEST_F(VideoPlanTest, EachKindHasItsDocumentedSize) {
  const std::tuple<const char*, int, int> cases[] = {{"x.mp4", 1440, 1080},  {"x.mov", 1440, 1080},
                                                     {"x.webm", 1440, 1080}, {"x.mkv", 960, 720},
                                                     {"x.gif", 640, 480},    {"x.webp", 640, 480}};
  for (const auto& [path, width, height] : cases) {
    VideoPlan plan;
    std::string error;
    ASSERT_TRUE(PlanVideo({.path = path, .toPart = "intro"}, plan, error)) << path << ": " << error;
    EXPECT_EQ(plan.width, width) << path;
    EXPECT_EQ(plan.height, height) << path;
  }
}

TEST_F(VideoPlanTest, WhatCannotBeMadeIsRefusedWithItsReason) {
  const std::pair<VideoRequest, const char*> cases[] = {
      {{.path = "show.avi"}, "the file's name must end in one of .mp4, .mov, "},
      {{.path = "x.mp4", .height = 721}, "the height must be an even number from 100 to 4320, not 721"},
      {{.path = "x.mp4", .height = 98}, "the height must be an even number from 100 to 4320, not 98"},
      {{.path = "x.mp4", .height = 4322}, "the height must be an even number from 100 to 4320, not 4322"},
      {{.path = "x.mp4", .fromPart = "credits"}, "the show has no part credits"},
      {{.path = "x.mp4", .toPart = "credits"}, "the show has no part credits"},
      // 1750 retraces at 640x480, 0.035 bytes each per pixel: 18.82 MB.
      {{.path = "x.gif"},
       "a GIF of that much of the show would be about 18.8 MB; give --force to write it, or --from and --to for a "
       "part"},
      {{.path = "x.gif", .fromPart = "long"}, "a GIF of that much of the show would be about 17.8 MB"},
      // The extension is checked before the height, the height before the stretch.
      {{.path = "x.avi", .height = 721}, "the file's name must end in one of"},
      {{.path = "x.gif", .height = 721}, "the height must be"},
  };
  for (const auto& [request, said] : cases) {
    VideoPlan plan;
    std::string error;
    EXPECT_FALSE(PlanVideo(request, plan, error)) << request.path;
    EXPECT_EQ(error.rfind(said, 0), 0u) << request.path << ": " << error;
  }
}

// The whole show as a GIF is refused with about the 52.0 MB that
// docs/video.md measured for it at 640x480.
TEST(VideoPlan, TheWholeShowsGifIsAboutWhatItMeasured) {
  DeclareShowParts(DemoParts());
  VideoPlan plan;
  std::string error;
  ASSERT_FALSE(PlanVideo({.path = "show.gif"}, plan, error));
  const size_t about = error.find("about ");
  ASSERT_NE(about, std::string::npos) << error;
  const double megabytes = std::stod(error.substr(about + 6));
  EXPECT_NEAR(megabytes, 52.0, 52.0 * 0.15) << error;
}

TEST(VideoPlan, TheEncodersAreThoseTheKindNeeds) {
  const VideoFormat& mp4 = *VideoFormatOf("x.mp4");
  const VideoFormat& webp = *VideoFormatOf("x.webp");
  const std::tuple<const VideoFormat*, std::set<std::string>, const char*> cases[] = {
      {&mp4, {"libx264", "aac", "ffv1"}, ""},
      {&mp4, {"ffv1", "aac"}, "this ffmpeg has no libx264 encoder, which .mp4 files need"},
      {&mp4, {"libx264"}, "this ffmpeg has no aac encoder, which .mp4 files need"},
      {&webp, {"libwebp_anim"}, ""},
      {&webp, {}, "this ffmpeg has no libwebp_anim encoder, which .webp files need"},
  };
  for (const auto& [format, encoders, said] : cases) {
    std::string error;
    EXPECT_EQ(HasVideoEncoders(*format, encoders, error), *said == '\0') << format->extension << ": " << error;
    EXPECT_EQ(error, said) << format->extension;
  }
}

}  // namespace
}  // namespace platform
