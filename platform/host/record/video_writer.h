// One piece of a video, its pictures encoded by one run of the ffmpeg
// program: they go to it through a pipe as they are drawn, each only when it
// changed, in a Matroska stream that times each by its retrace.
#pragma once
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/record/ffmpeg_process.h"

namespace platform {

class VideoWriter {
 public:
  VideoWriter() = default;
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Runs ffmpeg on `width` x `height` pictures, 4:2:0 YUV planes (Y, then U
  // and V at half the width and height) or RGB triples, with `output`: what
  // follows the input on its command line. It gives up once `giveUp` is set.
  bool Start(const std::vector<std::string>& output, int width, int height, bool yuv, std::function<bool()> giveUp,
             std::string& error);
  // `worked` is called on the writing thread while ffmpeg is seen at work
  // (FfmpegProcess::OnWork); set before Start.
  void OnWork(std::function<void()> worked) { encoder_.OnWork(std::move(worked)); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Yuv() const { return yuv_; }

  // Where the next picture is drawn: Width() x Height(), rows top to bottom.
  uint8_t* PictureBuffer() { return slots_[next_].picture.data(); }
  // The picture in PictureBuffer() is that of retrace `frame`, counted from
  // 0 at the piece's start; the retraces before it show the last one on.
  // False once ffmpeg stopped taking pictures.
  bool AddPicture(int64_t frame);
  // Ends the piece after `frames` retraces; false with a reason when it is
  // not whole.
  bool Close(int64_t frames, std::string& error);

 private:
  void SendPicture(int64_t frame, size_t slot);

  bool started_ = false;
  int width_ = 0;
  int height_ = 0;
  bool yuv_ = false;
  FfmpegProcess encoder_;
  // Pictures as they go to ffmpeg. The pipe takes their pages without a
  // copy, so they take turns: a slot is drawn again only after enough
  // pictures to fill the pipe have followed it, so that ffmpeg has surely
  // read it.
  struct Slot {
    std::vector<uint8_t> picture;
  };
  std::vector<Slot> slots_;
  size_t next_ = 0;
  size_t last_ = 0;  // the slot sent last
  int64_t lastFrame_ = -1;
  std::string failure_;
};

// The microsecond at which retrace `frame` begins: frame / 70.086 Hz.
int64_t FrameMicroseconds(int64_t frame);

}  // namespace platform
