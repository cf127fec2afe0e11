#include "platform/host/record/video_writer.h"

#include "platform/host/record/matroska_stream.h"

namespace platform {
namespace {

constexpr uint32_t FourCc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

}  // namespace

int64_t FrameMicroseconds(int64_t frame) { return (frame * 500'000'000 + 35043 / 2) / 35043; }

VideoWriter::~VideoWriter() {
  std::string ignored;
  if (started_) Close(lastFrame_ + 1, ignored);
}

bool VideoWriter::Start(const std::vector<std::string>& output, int width, int height, bool yuv,
                        std::function<bool()> giveUp, std::string& error) {
  width_ = width;
  height_ = height;
  yuv_ = yuv;
  const size_t pixels = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  const size_t bytes = yuv ? pixels * 3 / 2 : pixels * 3;
  slots_.assign((kFfmpegPipeBytes + bytes - 1) / bytes + 1, Slot{});
  for (Slot& slot : slots_) slot.picture.assign(bytes, 0);
  next_ = last_ = 0;
  lastFrame_ = -1;
  failure_.clear();
  std::vector<std::string> args = {"-hide_banner", "-nostdin", "-loglevel", "error", "-y",
                                   "-f",           "matroska", "-i",        "pipe:0"};
  args.insert(args.end(), output.begin(), output.end());
  encoder_.GiveUpWhen(std::move(giveUp));
  if (!encoder_.Start(args, error)) return false;
  started_ = true;
  MatroskaLayout layout;
  layout.width = width_;
  layout.height = height_;
  layout.fourcc = yuv ? FourCc('I', '4', '2', '0') : FourCc('R', 'G', 'B', 24);
  layout.pictureNanoseconds = (500'000'000'000 + 35043 / 2) / 35043;
  const std::vector<uint8_t> header = MatroskaHeader(layout);
  const os::Piece piece{header.data(), header.size()};
  if (!encoder_.Write(&piece, 1)) failure_ = "ffmpeg stopped taking the video";
  return true;
}

bool VideoWriter::AddPicture(int64_t frame) {
  if (!started_ || !failure_.empty()) return false;
  if (frame <= lastFrame_) return true;
  // ffmpeg fills a gap with the picture before by rounding, which can show
  // the new one a retrace early; the picture before, sent again at the
  // retrace before, leaves nothing to round.
  if (lastFrame_ >= 0 && frame - 1 > lastFrame_) SendPicture(frame - 1, last_);
  SendPicture(frame, next_);
  last_ = next_;
  next_ = (next_ + 1) % slots_.size();
  return failure_.empty();
}

void VideoWriter::SendPicture(int64_t frame, size_t slot) {
  if (failure_.empty()) {
    // The head is copied into the pipe, the picture lent: a picture may go
    // twice while it is still in the pipe.
    Slot& s = slots_[slot];
    const std::vector<uint8_t> head =
        MatroskaBlockHead(kMatroskaPictureTrack, FrameMicroseconds(frame), s.picture.size());
    const os::Piece headPiece{head.data(), head.size()};
    const os::Piece picturePiece{s.picture.data(), s.picture.size()};
    if (!encoder_.Write(&headPiece, 1) || !encoder_.Lend(&picturePiece, 1))
      failure_ = "ffmpeg stopped taking the video";
  }
  lastFrame_ = frame;
}

bool VideoWriter::Close(int64_t frames, std::string& error) {
  if (!started_) {
    error = "the piece was never started";
    return false;
  }
  started_ = false;
  // The last picture again at the last retrace, so that the piece lasts its
  // retraces even when its end stood still.
  if (failure_.empty() && lastFrame_ >= 0 && frames - 1 > lastFrame_) {
    if (frames - 2 > lastFrame_) SendPicture(frames - 2, last_);
    SendPicture(frames - 1, last_);
  }
  std::string ended;
  if (!encoder_.Finish(ended) && failure_.empty()) failure_ = ended;
  else if (!ended.empty()) failure_ += ": " + ended;
  if (lastFrame_ < 0 && failure_.empty()) failure_ = "the piece has no picture";
  error = failure_;
  return failure_.empty();
}

}  // namespace platform
