// A stand-in for ffmpeg that takes a video and keeps none of it, so that
// scripts/bench can time the program's own side of --video (drawing,
// conversion, the pipe) apart from the encoder's. Asked for its version, it
// says a recent one; for its encoders, it names those the program may want;
// otherwise it reads its standard input
// to the end, moving the pages to /dev/null without a copy where it can.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-version") == 0) {
      std::printf("ffmpeg version 6.1-discard\n");
      return 0;
    }
    if (std::strcmp(argv[i], "-encoders") == 0) {
      for (const char* name : {"libx264", "libvpx-vp9", "ffv1", "gif"}) std::printf(" V....D %s\n", name);
      for (const char* name : {"aac", "libopus", "flac"}) std::printf(" A....D %s\n", name);
      return 0;
    }
  }
  const int sink = open("/dev/null", O_WRONLY);
  while (true) {
    const ssize_t moved = splice(STDIN_FILENO, nullptr, sink, nullptr, 1 << 20, SPLICE_F_MOVE);
    if (moved > 0) continue;
    if (moved == 0) return 0;
    break;  // not a pipe: read instead
  }
  static char buffer[1 << 20];
  while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
  return 0;
}
