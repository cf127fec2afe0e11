// The headless show as one video file with its sound, made by the ffmpeg
// program: the pictures go to it through a pipe as they are made, and are
// joined with the finished WAV at the end.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace platform {

// The retrace rate of the pictures, 70.086 Hz, as a fraction for ffmpeg.
constexpr const char* kVideoFrameRate = "35043/500";

class VideoWriter {
 public:
  VideoWriter() = default;
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Checks that ffmpeg can be run and that the file's extension names a
  // format: ".mkv" (FFV1 pictures, FLAC sound, both lossless) or ".mp4" and
  // ".mov" (lossless H.264 pictures, AAC sound). False with a reason otherwise.
  bool Open(const std::string& path, std::string& error);
  bool IsOpen() const { return open_; }
  // One picture per retrace, starting with the first: 24-bit RGB, rows top to
  // bottom. Every picture must have the size of the first.
  void AddFrame(const uint8_t* rgb, int width, int height);
  // Ends the pictures and joins them with the sound of `wavPath` into the file.
  bool Close(const std::string& wavPath, std::string& error);

  struct Format;  // a container and its encoders

 private:
  void StartEncoder(int width, int height);
  void Send(const uint8_t* data, size_t size);

  bool open_ = false;
  std::string path_;
  std::string picturesPath_;  // the pictures alone, until they are joined with the sound
  const Format* format_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  long frames_ = 0;
  pid_t encoder_ = -1;
  int pipe_ = -1;
  std::string failure_;
};

}  // namespace platform
