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
#include "platform/os/system.h"

namespace platform {

class Capture {
 public:
  Capture() = default;
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  ~Capture();

  // Creates the folder if needed, claims it for this run (a second run is
  // refused while this one lives), removes an earlier capture and starts
  // frames.csv. Every file of the capture is made new in the folder as it
  // was opened, never through a link.
  bool Open(const std::string& dir, std::string& error);
  // The capture's folder, held open while the capture lives (for audio.wav).
  const os::Folder& Folder() const { return folder_; }
  // Records retrace `tick`, which shows `picture`.
  void Tick(int64_t tick, const Picture& picture);
  // True once a file could not be written: no retrace is taken after it.
  bool Failed() { return rows_.Failed(); }
  // Ends the capture with at most its first `mostRows` rows; a picture that
  // no row left names is removed. False, with the reason, when the capture
  // ended early for a reason of its own.
  bool Finish(uint64_t mostRows, std::string& error);
  bool Finish(std::string& error) { return Finish(UINT64_MAX, error); }
  // After Finish: the retraces frames.csv holds.
  uint64_t Rows() const { return rows_.RowsInFile(); }

 private:
  // A text screen for a worker: cells only, as the picture holds them.
  struct TextScreenCopy {
    TextCells cells;
  };
  // Starts the picture's files on a worker; returns the name the rows give it.
  std::string WritePicture(int64_t tick, const Picture& picture, uint64_t number);

  // A picture's files: its name in the folder without the extension, and whether a .txt goes with it.
  struct PictureFiles {
    std::string base;
    bool text = false;
  };
  void RemoveUnnamedPictures();

  std::string dir_;
  // The folder itself, open and locked while the run lives: nothing is left behind in it.
  os::Folder folder_;
  bool open_ = false;
  std::vector<PictureFiles> files_ = std::vector<PictureFiles>(1);  // by picture number; 0 is none
  CaptureRows rows_;
  uint64_t lastPicture_ = 0;
  // The last picture written, named again while its serial stays.
  int64_t lastSerial_ = 0;
  std::string lastFile_;
  // Pictures are encoded and written on worker threads; the rows stay in order.
  std::unique_ptr<WorkQueue> writers_;
};

}  // namespace platform
