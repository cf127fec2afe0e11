/*
 * Makes a video in two runs of ffmpeg: the first encodes the raw pictures sent to it into a
 * temporary file, the second copies those and adds the encoded sound of a WAV file. Opening only
 * checks and resets; the first frame starts the encoder, whose command line needs the picture
 * size. A failure along the way is kept in failure_, after which frames are dropped, and closing
 * reports it. Closing also waits for the encoder and removes the temporary file, whether or not
 * the video came out.
 */
#include "platform/host/headless/video_writer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

extern char** environ;

namespace platform {

// The extension is matched against the path and used again for the temporary file, so that ffmpeg
// picks the same container for both.
struct VideoWriter::Format {
  const char* extension;
  std::vector<std::string> pictures;  // encoder options for the pictures
  std::vector<std::string> sound;     // encoder options for the sound
};

namespace {

using Format = VideoWriter::Format;

const std::vector<Format>& Formats() {
  static const std::vector<Format> formats = {
      {".mkv", {"-c:v", "ffv1", "-pix_fmt", "bgr0"}, {"-c:a", "flac"}},
      {".mp4", {"-c:v", "libx264", "-crf", "0", "-preset", "veryfast", "-pix_fmt", "yuv444p"}, {"-c:a", "aac", "-b:a", "256k"}},
      {".mov", {"-c:v", "libx264", "-crf", "0", "-preset", "veryfast", "-pix_fmt", "yuv444p"}, {"-c:a", "aac", "-b:a", "256k"}},
  };
  return formats;
}

bool ProgramOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string_view rest(path);
  while (true) {
    const size_t colon = std::min(rest.find(':'), rest.size());
    std::string dir(rest.substr(0, colon));
    // An empty entry in PATH means the current folder: "/usr/bin::/bin" is tried as /usr/bin, then
    // ., then /bin.
    if (dir.empty()) dir = ".";
    if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    if (colon == rest.size()) return false;
    rest.remove_prefix(colon + 1);
  }
}

std::vector<std::string> FfmpegStart() { return {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"}; }

// Starts ffmpeg with `args`; its standard input is `input` (or /dev/null when -1).
pid_t Spawn(const std::vector<std::string>& args, int input, std::string& error) {
  std::vector<char*> argv;
  // argv borrows the strings of args, which must stay unchanged until the spawn has returned.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input >= 0) {
    // The duplicate on standard input does not inherit close-on-exec, so it stays open in ffmpeg
    // while the original is closed.
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  // Our standard output carries the program's own text.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int result = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) {
    error = std::string("cannot run ffmpeg: ") + std::strerror(result);
    return -1;
  }
  return pid;
}

bool Succeeded(pid_t pid, const char* what, std::string& error) {
  int status = 0;
  // A signal may interrupt the wait while the child still runs, so it is waited for again.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      error = std::string("ffmpeg ") + what + ": lost the process";
      return false;
    }
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  error = std::string("ffmpeg failed while ") + what;
  return false;
}

}  // namespace

void VideoWriter::StartEncoder(int width, int height) {
  int sockets[2];
  // A socket, not a pipe: a send to an encoder that has gone away fails
  // instead of raising SIGPIPE.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    failure_ = std::string("cannot make a pipe to ffmpeg: ") + std::strerror(errno);
    return;
  }
  std::vector<std::string> args = FfmpegStart();
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  for (const char* a : {"-f", "rawvideo", "-pixel_format", "rgb24", "-video_size"}) args.push_back(a);
  args.push_back(size);
  for (const char* a : {"-framerate", kVideoFrameRate, "-i", "-"}) args.push_back(a);
  args.insert(args.end(), format_->pictures.begin(), format_->pictures.end());
  args.push_back(picturesPath_);
  // The child's copy of its end is closed on exec, after the dup2.
  encoder_ = Spawn(args, sockets[1], failure_);
  // If our copy of the encoder's end stayed open, a send to an encoder that had died could wait
  // forever instead of failing.
  close(sockets[1]);
  if (encoder_ < 0) {
    close(sockets[0]);
    return;
  }
  pipe_ = sockets[0];
  width_ = width;
  height_ = height;
}

void VideoWriter::Send(const uint8_t* data, size_t size) {
  while (size > 0) {
    // A send may take only part of the data: a 720x400 picture is 864000 bytes, and the loop goes
    // on from where the last call stopped. It blocks while the encoder is behind, which holds back
    // the caller.
    const ssize_t sent = send(pipe_, data, size, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      failure_ = "ffmpeg stopped taking pictures";
      return;
    }
    data += sent;
    size -= static_cast<size_t>(sent);
  }
}

VideoWriter::~VideoWriter() {
  if (!open_) return;
  // Never closed: the encoder is ended and its pictures are thrown away.
  failure_ = "not finished";
  std::string ignored;
  // The failure set above makes Close skip the joining; it still waits for the encoder and removes
  // its file.
  Close(std::string(), ignored);
}

bool VideoWriter::Open(const std::string& path, std::string& error) {
  if (open_) {
    error = "a video is already being written";
    return false;
  }
  const Format* format = nullptr;
  for (const Format& f : Formats()) {
    const std::string_view ext = f.extension;
    if (path.size() > ext.size() && path.compare(path.size() - ext.size(), ext.size(), ext) == 0) format = &f;
  }
  if (!format) {
    error = "the video file must end in .mkv, .mp4 or .mov: " + path;
    return false;
  }
  if (!ProgramOnPath("ffmpeg")) {
    error = "cannot write the video: the ffmpeg program was not found (install the ffmpeg package)";
    return false;
  }
  open_ = true;
  path_ = path;
  // For "show.mp4" this is "show.mp4.pictures.mp4".
  picturesPath_ = path + ".pictures" + format->extension;
  format_ = format;
  width_ = height_ = 0;
  frames_ = 0;
  encoder_ = -1;
  pipe_ = -1;
  failure_.clear();
  return true;
}

void VideoWriter::AddFrame(const uint8_t* rgb, int width, int height) {
  if (!open_ || !failure_.empty() || width <= 0 || height <= 0) return;
  // A failed start leaves frames_ at 0, but failure_ keeps later frames from trying it again.
  if (frames_ == 0) StartEncoder(width, height);
  if (!failure_.empty()) return;
  if (width != width_ || height != height_) {
    failure_ = "picture size changed from " + std::to_string(width_) + "x" + std::to_string(height_);
    return;
  }
  Send(rgb, static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  ++frames_;
}

bool VideoWriter::Close(const std::string& wavPath, std::string& error) {
  if (!open_) return true;
  open_ = false;
  // Closing the socket tells the encoder that the pictures have ended; waiting for the encoder
  // before this would hang.
  if (pipe_ >= 0) close(pipe_);
  pipe_ = -1;
  std::string failure = failure_;
  if (encoder_ > 0) {
    std::string waitError;
    // The encoder is waited for even after a failure, so that no zombie process remains; its error
    // counts only if there was no earlier one.
    if (!Succeeded(encoder_, "encoding the pictures", waitError) && failure.empty()) failure = waitError;
  }
  if (failure.empty() && frames_ == 0) failure = "no pictures to write";
  if (failure.empty()) {
    std::vector<std::string> args = FfmpegStart();
    for (const std::string& a : {std::string("-i"), picturesPath_, std::string("-i"), wavPath}) args.push_back(a);
    // Pictures come from the first input and sound from the second; "copy" keeps the pictures from
    // being encoded again.
    for (const char* a : {"-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy"}) args.push_back(a);
    args.insert(args.end(), format_->sound.begin(), format_->sound.end());
    args.push_back(path_);
    const pid_t mux = Spawn(args, -1, failure);
    if (mux > 0) Succeeded(mux, "joining pictures and sound", failure);
  }
  std::remove(picturesPath_.c_str());
  if (!failure.empty()) {
    error = "cannot write the video " + path_ + ": " + failure;
    return false;
  }
  return true;
}

}  // namespace platform
