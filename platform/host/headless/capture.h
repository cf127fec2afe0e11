// The headless capture: DIR/frames.csv with one row per retrace, and the
// pictures it names (320x200 indexed PNGs in graphics mode; 720x400 RGB PNGs
// with a .txt of the rows in text mode).
#pragma once
#include <cstdint>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine/console.h"
#include "platform/machine/vga.h"
#include "platform/host/headless/capture_rows.h"
#include "platform/host/headless/work_queue.h"

namespace platform {

class Capture {
 public:
  Capture() = default;
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  ~Capture();

  // Creates the folder if needed and starts frames.csv.
  bool Open(const std::string& dir, std::string& error);
  // Records retrace `tick` with what the adapter holds now.
  void Tick(int64_t tick);
  bool Finish(std::string& error);

 private:
  bool SameAsLast() const;
  void Remember();
  // Starts the picture's files on a worker; returns the name the rows give it.
  std::string WritePicture(int64_t tick, uint64_t number);

  std::string dir_;
  bool open_ = false;
  CaptureRows rows_;
  uint64_t lastPicture_ = 0;
  // The last picture written, to name it again while nothing changes.
  bool haveLast_ = false;
  uint8_t lastMode_ = 0;
  std::vector<uint8_t> lastPixels_;
  std::vector<Rgb6> lastPalette_;
  std::vector<TextCell> lastCells_;
  std::string lastFile_;
  // Pictures are encoded and written on worker threads; the rows stay in order.
  std::unique_ptr<WorkQueue> writers_;
};

}  // namespace platform
