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

namespace platform::sound {

namespace {

struct Format {
  const char* extension;
  std::vector<std::string> pictures;  // encoder options for the pictures
  std::vector<std::string> sound;     // encoder options for the sound
};

const std::vector<Format>& Formats() {
  static const std::vector<Format> formats = {
      {".mkv", {"-c:v", "ffv1", "-pix_fmt", "bgr0"}, {"-c:a", "flac"}},
      {".mp4", {"-c:v", "libx264", "-crf", "0", "-preset", "veryfast", "-pix_fmt", "yuv444p"}, {"-c:a", "aac", "-b:a", "256k"}},
      {".mov", {"-c:v", "libx264", "-crf", "0", "-preset", "veryfast", "-pix_fmt", "yuv444p"}, {"-c:a", "aac", "-b:a", "256k"}},
  };
  return formats;
}

struct Video {
  bool open = false;
  std::string path;
  std::string picturesPath;  // the pictures alone, until they are joined with the sound
  const Format* format = nullptr;
  int width = 0;
  int height = 0;
  long frames = 0;
  pid_t encoder = -1;
  int pipe = -1;
  std::string failure;
};

Video& State() {
  static Video video;
  return video;
}

bool ProgramOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string_view rest(path);
  while (true) {
    const size_t colon = std::min(rest.find(':'), rest.size());
    std::string dir(rest.substr(0, colon));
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
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input >= 0) {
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

void StartEncoder(Video& v, int width, int height) {
  int sockets[2];
  // A socket, not a pipe: a send to an encoder that has gone away fails
  // instead of raising SIGPIPE.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    v.failure = std::string("cannot make a pipe to ffmpeg: ") + std::strerror(errno);
    return;
  }
  std::vector<std::string> args = FfmpegStart();
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  for (const char* a : {"-f", "rawvideo", "-pixel_format", "rgb24", "-video_size"}) args.push_back(a);
  args.push_back(size);
  for (const char* a : {"-framerate", kVideoFrameRate, "-i", "-"}) args.push_back(a);
  args.insert(args.end(), v.format->pictures.begin(), v.format->pictures.end());
  args.push_back(v.picturesPath);
  // The child's copy of its end is closed on exec, after the dup2.
  v.encoder = Spawn(args, sockets[1], v.failure);
  close(sockets[1]);
  if (v.encoder < 0) {
    close(sockets[0]);
    return;
  }
  v.pipe = sockets[0];
  v.width = width;
  v.height = height;
}

void Send(Video& v, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t sent = send(v.pipe, data, size, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      v.failure = "ffmpeg stopped taking pictures";
      return;
    }
    data += sent;
    size -= static_cast<size_t>(sent);
  }
}

}  // namespace

bool OpenVideo(const std::string& path, std::string& error) {
  Video& v = State();
  if (v.open) {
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
  v = Video{};
  v.open = true;
  v.path = path;
  v.picturesPath = path + ".pictures" + format->extension;
  v.format = format;
  return true;
}

bool VideoIsOpen() { return State().open; }

void AddVideoFrame(const uint8_t* rgb, int width, int height) {
  Video& v = State();
  if (!v.open || !v.failure.empty() || width <= 0 || height <= 0) return;
  if (v.frames == 0) StartEncoder(v, width, height);
  if (!v.failure.empty()) return;
  if (width != v.width || height != v.height) {
    v.failure = "picture size changed from " + std::to_string(v.width) + "x" + std::to_string(v.height);
    return;
  }
  Send(v, rgb, static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  ++v.frames;
}

bool CloseVideo(const std::string& wavPath, std::string& error) {
  Video& v = State();
  if (!v.open) return true;
  v.open = false;
  if (v.pipe >= 0) close(v.pipe);
  v.pipe = -1;
  std::string failure = v.failure;
  if (v.encoder > 0) {
    std::string waitError;
    if (!Succeeded(v.encoder, "encoding the pictures", waitError) && failure.empty()) failure = waitError;
  }
  if (failure.empty() && v.frames == 0) failure = "no pictures to write";
  if (failure.empty()) {
    std::vector<std::string> args = FfmpegStart();
    for (const std::string& a : {std::string("-i"), v.picturesPath, std::string("-i"), wavPath}) args.push_back(a);
    for (const char* a : {"-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy"}) args.push_back(a);
    args.insert(args.end(), v.format->sound.begin(), v.format->sound.end());
    args.push_back(v.path);
    const pid_t mux = Spawn(args, -1, failure);
    if (mux > 0) Succeeded(mux, "joining pictures and sound", failure);
  }
  std::remove(v.picturesPath.c_str());
  if (!failure.empty()) {
    error = "cannot write the video " + v.path + ": " + failure;
    return false;
  }
  return true;
}

}  // namespace platform::sound
