#include "platform/host/record/video_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "platform/host/record/matroska_stream.h"
#include "platform/host/options.h"

namespace platform {
namespace {

constexpr uint32_t FourCc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

constexpr int kSampleRate = 44100;
// Sound goes out in blocks of about a twentieth of a second.
constexpr size_t kSoundBlockFrames = 2048;

// The microsecond at which retrace `frame` begins: frame / 70.086 Hz.
int64_t FrameMicroseconds(int64_t frame) { return (frame * 500'000'000 + 35043 / 2) / 35043; }

bool HaveEncoders(const VideoFormat& format, std::string& error) {
  std::set<std::string> names;
  if (!FfmpegEncoders(names, error)) return false;
  for (const char* encoder : {format.videoEncoder, format.soundEncoder}) {
    if (encoder != nullptr && names.count(encoder) == 0) {
      error = std::string("this ffmpeg has no ") + encoder + " encoder, which " + format.extension + " files need";
      return false;
    }
  }
  return true;
}

}  // namespace

VideoWriter::~VideoWriter() {
  std::string ignored;
  if (open_) Close(lastFrame_ + 1, ignored);
}

bool VideoWriter::Open(const std::string& path, int height, std::string& error) {
  const std::string prefix = "cannot write the video " + path + ": ";
  if (open_) {
    error = prefix + "a video is already being written";
    return false;
  }
  const VideoFormat* format = VideoFormatOf(path);
  if (format == nullptr) {
    error = prefix + "the file's name must end in one of " + VideoExtensions();
    return false;
  }
  if (height == 0) height = format->defaultHeight;
  if (height < kSmallestVideoHeight || height > kLargestVideoHeight || height % 2 != 0) {
    error = prefix + "the height must be an even number from " + std::to_string(kSmallestVideoHeight) + " to " +
            std::to_string(kLargestVideoHeight) + ", not " + std::to_string(height);
    return false;
  }
  std::string why;
  if (!HaveEncoders(*format, why)) {
    error = prefix + why;
    return false;
  }
  // The name is claimed now, so that the file a user already has is never
  // replaced, and a folder that cannot take it is known before the show.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = prefix + (errno == EEXIST ? std::string("a file of that name exists; remove it or name another")
                                      : std::strerror(errno));
    return false;
  }
  close(fd);
  open_ = true;
  path_ = path;
  format_ = format;
  height_ = height;
  // 4:3, and even for the 4:2:0 kinds.
  width_ = (height * 4 / 3 + 1) & ~1;
  const size_t pixels = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  const size_t bytes = format->yuv ? pixels * 3 / 2 : pixels * 3;
  slots_.assign((kFfmpegPipeBytes + bytes - 1) / bytes + 1, Slot{});
  for (Slot& slot : slots_) slot.picture.assign(bytes, 0);
  next_ = last_ = 0;
  started_ = false;
  lastFrame_ = -1;
  soundSent_ = 0;
  sound_.clear();
  failure_.clear();
  return true;
}

bool VideoWriter::Start() {
  started_ = true;
  std::vector<std::string> args = {"-hide_banner", "-nostdin", "-loglevel", "error", "-y",
                                   "-f",           "matroska", "-i",        "pipe:0"};
  args.insert(args.end(), format_->options.begin(), format_->options.end());
  args.push_back(path_);
  if (!encoder_.Start(args, failure_)) return false;
  MatroskaLayout layout;
  layout.width = width_;
  layout.height = height_;
  layout.fourcc = format_->yuv ? FourCc('I', '4', '2', '0') : FourCc('R', 'G', 'B', 24);
  layout.sampleRate = kSampleRate;
  layout.pictureNanoseconds = (500'000'000'000 + 35043 / 2) / 35043;
  const std::vector<uint8_t> header = MatroskaHeader(layout);
  const iovec piece{const_cast<uint8_t*>(header.data()), header.size()};
  if (!encoder_.Write(&piece, 1)) failure_ = "ffmpeg stopped taking the video";
  return failure_.empty();
}

void VideoWriter::Send(int track, int64_t microseconds, const void* data, size_t size) {
  if (!failure_.empty()) return;
  const std::vector<uint8_t> head = MatroskaBlockHead(track, microseconds, size);
  const iovec pieces[2] = {{const_cast<uint8_t*>(head.data()), head.size()}, {const_cast<void*>(data), size}};
  if (!encoder_.Write(pieces, 2)) failure_ = "ffmpeg stopped taking the video";
}

void VideoWriter::AddPicture(int64_t frame) {
  if (!open_ || !failure_.empty() || frame <= lastFrame_) return;
  if (!started_ && !Start()) return;
  SendPicture(frame, next_);
  last_ = next_;
  next_ = (next_ + 1) % slots_.size();
}

void VideoWriter::SendPicture(int64_t frame, size_t slot) {
  if (failure_.empty()) {
    Slot& s = slots_[slot];
    s.head = MatroskaBlockHead(kMatroskaPictureTrack, FrameMicroseconds(frame), s.picture.size());
    const iovec pieces[2] = {{s.head.data(), s.head.size()}, {s.picture.data(), s.picture.size()}};
    if (!encoder_.Lend(pieces, 2)) failure_ = "ffmpeg stopped taking the video";
  }
  lastFrame_ = frame;
  // The sound up to here goes with it, so that ffmpeg always has both.
  SendSound();
}

void VideoWriter::AddSound(const int16_t* stereo, size_t frames) {
  if (!open_ || !failure_.empty()) return;
  sound_.insert(sound_.end(), stereo, stereo + 2 * frames);
  if (started_ && sound_.size() >= 2 * kSoundBlockFrames) SendSound();
}

void VideoWriter::SendSound() {
  if (sound_.empty()) return;
  Send(kMatroskaSoundTrack, (soundSent_ * 1'000'000 + kSampleRate / 2) / kSampleRate, sound_.data(),
       sound_.size() * sizeof(int16_t));
  soundSent_ += static_cast<int64_t>(sound_.size() / 2);
  sound_.clear();
}

bool VideoWriter::Close(int64_t frames, std::string& error) {
  if (!open_) return true;
  open_ = false;
  const bool wrote = started_;
  if (started_ && failure_.empty()) {
    // The last picture again at the last retrace, so that the video lasts
    // as long as the show even when its end stood still.
    if (frames - 1 > lastFrame_) SendPicture(frames - 1, last_);
    SendSound();
  }
  std::string ended;
  if (!encoder_.Finish(ended) && failure_.empty()) failure_ = ended;
  else if (!ended.empty()) failure_ += " (" + ended + ")";
  if (!wrote && failure_.empty()) failure_ = "the show ended before the video's first picture";
  if (failure_.empty()) return true;
  // An empty file is only the name claimed at the start: ours to take back.
  struct stat file {};
  if (!wrote && stat(path_.c_str(), &file) == 0 && file.st_size == 0) unlink(path_.c_str());
  error = "the video " + path_ + " is not whole and may not play: " + failure_;
  return false;
}

}  // namespace platform
