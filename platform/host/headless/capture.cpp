/*
 * Records a run as a folder: one row in frames.csv per tick, and image files only when the
 * picture's serial changes. Tick writes the rows on the caller's thread, while encoding and file
 * writing go to a work queue. A job that cannot write its file sets a shared flag, which Finish
 * reads once the queue is done.
 */
#include "platform/host/headless/capture.h"

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <thread>

#include "platform/host/headless/png_writer.h"
#include "platform/host/picture/cp437.h"
#include "platform/host/picture/palette.h"
#include "platform/host/picture/text_render.h"

namespace platform {
namespace {

// Past this many, more encoders only contend for the backlog.
constexpr unsigned kMostWriters = 8;

}  // namespace

// The jobs hold a reference to failed_, so the queue is finished before the members go away.
Capture::~Capture() {
  if (writers_) writers_->Finish();
  if (csv_ != nullptr) std::fclose(csv_);
}

bool Capture::Open(const std::string& dir, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = "cannot create the capture folder " + dir + ": " + ec.message();
    return false;
  }
  dir_ = dir;
  csv_ = std::fopen((dir + "/frames.csv").c_str(), "wb");
  if (csv_ == nullptr) {
    error = "cannot write " + dir + "/frames.csv: " + std::strerror(errno);
    return false;
  }
  std::fputs("tick,mode,effect,effect_frame,file\n", csv_);
  // Every processor the process may use encodes while the show runs: the
  // show's own thread mostly waits on a full backlog.
  writers_ = std::make_unique<WorkQueue>(std::min(UsableProcessors(), kMostWriters));
  return true;
}

// The name is the tick padded to six digits: tick 42 gives 000042.png, and text screens add
// 000042.txt. The name is returned before the file exists, as a worker writes it later.
std::string Capture::WritePicture(int64_t tick, const Picture& picture) {
  char name[32];
  std::snprintf(name, sizeof name, "%06lld", static_cast<long long>(tick));
  const std::string base = dir_ + "/" + name;
  std::atomic<bool>& failed = failed_;
  // The workers get copies: the picture moves on with the next retrace.
  if (picture.mode == kModeGraphics) {
    std::vector<uint8_t> pixels(picture.pixels.begin(), picture.pixels.end());
    writers_->Add([base, pixels = std::move(pixels), palette = WidenPalette(picture.colours), &failed] {
      if (!WriteFileBytes(base + ".png", EncodeIndexedPng(pixels.data(), kGraphicsWidth, kGraphicsHeight, palette)))
        failed = true;
    });
  } else {
    TextScreenCopy screen;
    std::memcpy(screen.cells, picture.cells, sizeof screen.cells);
    writers_->Add([base, screen, &failed] {
      std::vector<uint8_t> rgb(static_cast<size_t>(kTextPixelWidth) * kTextPixelHeight * 3);
      RenderTextScreen(screen.cells, rgb.data());
      const std::string rows = TextScreenUtf8(screen.cells, false);
      if (!WriteFileBytes(base + ".png", EncodeRgbPng(rgb.data(), kTextPixelWidth, kTextPixelHeight)) ||
          !WriteFileBytes(base + ".txt", std::vector<uint8_t>(rows.begin(), rows.end())))
        failed = true;
    });
  }
  return std::string(name) + ".png";
}

void Capture::Tick(int64_t tick, const Picture& picture) {
  if (csv_ == nullptr) return;
  // A picture first seen at tick 10 and unchanged at 11 and 12 gives three rows that all name
  // 000010.png.
  if (picture.serial != lastSerial_) {
    lastFile_ = WritePicture(tick, picture);
    lastSerial_ = picture.serial;
  }
  std::fprintf(csv_, "%lld,%s,", static_cast<long long>(tick), picture.mode == kModeGraphics ? "graphics" : "text");
  // Without an effect both of its fields stay empty but keep their commas, so each row has five
  // columns: 7,text,,,000007.png.
  if (picture.effect != nullptr) std::fprintf(csv_, "%s,%d", picture.effect, picture.effectFrame);
  else std::fputs(",", csv_);
  std::fprintf(csv_, ",%s\n", lastFile_.c_str());
}

bool Capture::Finish(std::string& error) {
  if (csv_ == nullptr) return true;
  // The flag is final only after the last job. The fclose result counts as well, because buffered
  // rows may reach the disk only then.
  writers_->Finish();
  const bool closed = std::fclose(csv_) == 0;
  csv_ = nullptr;
  if (failed_ || !closed) {
    error = "the capture in " + dir_ + " is incomplete: a file could not be written";
    return false;
  }
  return true;
}

}  // namespace platform
