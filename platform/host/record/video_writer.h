// The show as one video file with its sound, made by the ffmpeg
// program in one pass: pictures and sound go to it together through one
// pipe as the show makes them, so nothing is written twice and no file
// lands beside the user's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/record/ffmpeg_process.h"
#include "platform/host/record/video_format.h"

namespace platform {

class VideoWriter {
 public:
  VideoWriter() = default;
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Checks everything the video needs before the show starts: a known
  // extension, ffmpeg with the format's encoders, a file of that name that
  // does not exist yet in a folder that takes it (the name is claimed
  // now). `height` 0 takes the format's own; the width is 4:3 of it.
  // False with a one-line reason otherwise.
  bool Open(const std::string& path, int height, std::string& error);
  bool IsOpen() const { return open_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // The 4:2:0 kinds take their pictures as YUV planes (Y, then U, then V
  // at half the width and height), the others as RGB triples.
  bool Yuv() const { return format_ != nullptr && format_->yuv; }
  // Where the next picture is drawn: Width() x Height(), rows top to bottom.
  uint8_t* PictureBuffer() { return slots_[next_].picture.data(); }
  // The picture in PictureBuffer() is that of retrace `frame`, counted from 0
  // at the video's start. A retrace with no picture of its own shows the
  // last one on.
  void AddPicture(int64_t frame);
  // Sound that follows what was sent so far: 44100 Hz stereo frames.
  void AddSound(const int16_t* stereo, size_t frames);
  // Ends the video after `frames` retraces; false with a reason when it is
  // not whole (ffmpeg failed, the disk filled, nothing was written).
  bool Close(int64_t frames, std::string& error);

 private:
  bool Start();
  void SendPicture(int64_t frame, size_t slot);
  void SendSound();
  void Send(int track, int64_t microseconds, const void* data, size_t size);

  bool open_ = false;
  std::string path_;
  const VideoFormat* format_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  FfmpegProcess encoder_;
  bool started_ = false;
  // Pictures as they go to ffmpeg, with their block heads. The pipe takes
  // their pages without a copy, so they take turns: a slot is drawn again
  // only after enough pictures to fill the pipe have followed it, so that
  // ffmpeg has surely read it.
  struct Slot {
    std::vector<uint8_t> head;
    std::vector<uint8_t> picture;
  };
  std::vector<Slot> slots_;
  size_t next_ = 0;
  size_t last_ = 0;  // the slot sent last
  int64_t lastFrame_ = -1;
  std::vector<int16_t> sound_;  // not sent yet
  int64_t soundSent_ = 0;       // frames
  std::string failure_;
};

}  // namespace platform
