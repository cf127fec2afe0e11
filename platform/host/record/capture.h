// The capture: DIR/frames.csv with one row per retrace, and the
// pictures it names (320x200 indexed PNGs in graphics mode; 720x400 RGB PNGs
// with a .txt of the rows in text mode).
#pragma once
#include <cstdint>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/record/capture_rows.h"
#include "platform/host/record/work_queue.h"
#include "platform/machine/picture.h"

namespace platform {

class Capture {
 public:
  Capture() = default;
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  ~Capture();

  // Creates the folder if needed and starts frames.csv.
  bool Open(const std::string& dir, std::string& error);
  // Records retrace `tick`, which shows `picture`.
  void Tick(int64_t tick, const Picture& picture);
  bool Finish(std::string& error);

 private:
  // A text screen for a worker: cells only, as the picture holds them.
  struct TextScreenCopy {
    TextCells cells;
  };
  // Starts the picture's files on a worker; returns the name the rows give it.
  std::string WritePicture(int64_t tick, const Picture& picture, uint64_t number);

  std::string dir_;
  bool open_ = false;
  CaptureRows rows_;
  uint64_t lastPicture_ = 0;
  // The last picture written, named again while its serial stays.
  int64_t lastSerial_ = 0;
  std::string lastFile_;
  // Pictures are encoded and written on worker threads; the rows stay in order.
  std::unique_ptr<WorkQueue> writers_;
};

}  // namespace platform
