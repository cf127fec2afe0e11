#include "platform/host/headless/capture.h"

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <thread>

#include "platform/host/picture/cp437.h"
#include "platform/host/headless/png_writer.h"
#include "platform/machine/show_marker.h"
#include "platform/host/picture/text_render.h"

namespace platform {
namespace {

// Past this many, more encoders only contend for the backlog.
constexpr unsigned kMostWriters = 8;

}  // namespace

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

bool Capture::SameAsLast() const {
  const VgaState& vga = Vga();
  if (!haveLast_ || lastMode_ != vga.mode) return false;
  if (vga.mode == kModeGraphics) {
    return std::memcmp(lastPixels_.data(), vga.window, kVisibleBytes) == 0 &&
           std::memcmp(lastPalette_.data(), vga.dac, sizeof vga.dac) == 0;
  }
  return std::memcmp(lastCells_.data(), &Text().cells[0][0], sizeof Text().cells) == 0;
}

void Capture::Remember() {
  const VgaState& vga = Vga();
  haveLast_ = true;
  lastMode_ = vga.mode;
  if (vga.mode == kModeGraphics) {
    lastPixels_.assign(vga.window, vga.window + kVisibleBytes);
    lastPalette_.assign(vga.dac, vga.dac + 256);
  } else {
    const TextCell* cells = &Text().cells[0][0];
    lastCells_.assign(cells, cells + kTextRows * kTextColumns);
  }
}

std::string Capture::WritePicture(int64_t tick) {
  char name[32];
  std::snprintf(name, sizeof name, "%06lld", static_cast<long long>(tick));
  const std::string base = dir_ + "/" + name;
  const VgaState& vga = Vga();
  std::atomic<bool>& failed = failed_;
  if (vga.mode == kModeGraphics) {
    std::vector<uint8_t> pixels(vga.window, vga.window + kVisibleBytes);
    std::vector<Rgb6> palette(vga.dac, vga.dac + 256);
    writers_->Add([base, pixels = std::move(pixels), palette = std::move(palette), &failed] {
      if (!WriteFileBytes(base + ".png", EncodeIndexedPng(pixels.data(), kGraphicsWidth, kGraphicsHeight, palette.data())))
        failed = true;
    });
  } else {
    const TextScreen screen = Text();
    writers_->Add([base, screen, &failed] {
      std::vector<uint8_t> rgb(static_cast<size_t>(kTextPixelWidth) * kTextPixelHeight * 3);
      RenderTextScreen(screen, rgb.data());
      const std::string rows = TextScreenUtf8(screen, false);
      if (!WriteFileBytes(base + ".png", EncodeRgbPng(rgb.data(), kTextPixelWidth, kTextPixelHeight)) ||
          !WriteFileBytes(base + ".txt", std::vector<uint8_t>(rows.begin(), rows.end())))
        failed = true;
    });
  }
  return std::string(name) + ".png";
}

void Capture::Tick(int64_t tick) {
  if (csv_ == nullptr) return;
  if (!SameAsLast()) {
    lastFile_ = WritePicture(tick);
    Remember();
  }
  const bool graphics = Vga().mode == kModeGraphics;
  const char* effect = MarkedEffect();
  std::fprintf(csv_, "%lld,%s,", static_cast<long long>(tick), graphics ? "graphics" : "text");
  if (effect != nullptr) std::fprintf(csv_, "%s,%d", effect, MarkedEffectFrame());
  else std::fputs(",", csv_);
  std::fprintf(csv_, ",%s\n", lastFile_.c_str());
}

bool Capture::Finish(std::string& error) {
  if (csv_ == nullptr) return true;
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
