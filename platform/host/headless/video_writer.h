// The headless show as one video file with its sound, made by the ffmpeg
// program: the pictures go to it through a pipe as they are made, and are
// joined with the finished WAV at the end.
#pragma once
#include <cstdint>
#include <string>

namespace platform::sound {

// The retrace rate of the pictures, 70.086 Hz, as a fraction for ffmpeg.
constexpr const char* kVideoFrameRate = "35043/500";

// Checks that ffmpeg can be run and that the file's extension names a
// format: ".mkv" (FFV1 pictures, FLAC sound, both lossless) or ".mp4" and
// ".mov" (lossless H.264 pictures, AAC sound). False with a reason otherwise.
bool OpenVideo(const std::string& path, std::string& error);
bool VideoIsOpen();
// One picture per retrace, starting with the first: 24-bit RGB, rows top to
// bottom. Every picture must have the size of the first.
void AddVideoFrame(const uint8_t* rgb, int width, int height);
// Ends the pictures and joins them with the sound of `wavPath` into the file.
bool CloseVideo(const std::string& wavPath, std::string& error);

}  // namespace platform::sound
