// A video's pictures encoded in pieces side by side: the recording cuts it
// where the show's parts begin, each piece goes to an ffmpeg of its own on a
// worker thread of its own, as many at once as the processors allow, and
// each starts with a key frame of the same settings, so that the pieces
// join into one file without encoding them again.
//
// The show runs ahead of the encoders: the pieces hold its pictures as the
// machine made them (small beside the video's), up to a bound, and each
// worker draws them at the video's size as its encoder takes them.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/picture/scale_mode.h"
#include "platform/host/record/video_format.h"
#include "platform/machine/picture.h"

namespace platform {

struct VideoPiecesSettings {
  const VideoFormat* format = nullptr;
  int width = 0;
  int height = 0;
  ScaleSettings scale;
  std::string folder;  // where the pieces' files go
  int encoders = 1;    // how many run at once
  int threads = 1;     // each encoder's share
  // The pieces' files: the pictures in the format's own container when it
  // has a single piece that is the whole file.
  bool wholeFile = false;
};

// One piece's file and its length.
struct VideoPiece {
  std::string file;
  int64_t frames = 0;
};

class VideoPieces {
 public:
  explicit VideoPieces(const VideoPiecesSettings& settings);
  // Gives up what is unfinished.
  ~VideoPieces();
  VideoPieces(const VideoPieces&) = delete;
  VideoPieces& operator=(const VideoPieces&) = delete;

  // A piece begins at retrace `frame` of the video; the first begins at 0.
  // It shows the last picture until one comes.
  void Cut(int64_t frame);
  // The picture from retrace `frame` on. Waits while too many pictures wait
  // for their encoders, unless a stop of the run was asked for.
  void Add(int64_t frame, const Picture& picture);
  // Ends the last piece: the video lasts `frames` retraces.
  void End(int64_t frames);
  // Whether every piece is encoded, or one failed, or after CutShort every
  // piece taken; the pieces' files in their order, or the first failure.
  bool Done() const;
  bool Whole(std::vector<VideoPiece>& pieces, std::string& error);
  // After a stop: no encoder takes another piece, and those at work end
  // theirs at the pictures they have drawn (at least the first), their
  // encoders finishing the file of what they were given. The pieces from
  // the first on that are whole, up to the first one cut short, and the
  // retraces they hold; false when not even the first one is whole.
  void CutShort();
  bool WholeFromStart(std::vector<VideoPiece>& pieces, int64_t& frames, std::string& error);
  // Retraces encoded so far, for the progress line.
  int64_t FramesEncoded() const { return framesEncoded_.load(); }
  // How often an encoder has been seen at work: it grows while any takes
  // pictures or uses the processor, and stands still while all are stalled.
  int64_t EncoderWork() const { return encoderWork_.load(); }
  // Ends every encoder at once and waits for the workers.
  void GiveUp();
  bool GivingUp() const { return giveUp_.load(); }

 private:
  struct Piece {
    int64_t first = 0;    // the video's retrace it starts at
    int64_t frames = -1;  // its length, once the next begins
    // Pictures from a retrace on, counted from the piece's start.
    std::vector<std::pair<int64_t, std::shared_ptr<const Picture>>> pictures;
    bool taken = false;
    size_t read = 0;     // how many the worker has drawn in its pass
    int64_t cutAt = -1;  // cut short: how many pictures it ends after
    bool cut = false;    // it was, and ends before its retraces
    bool finished = false;
    int index = 0;  // its place in the video, from 0
    std::string file;
    std::string error;
  };

  static std::string PieceName(const Piece& piece);
  void Work();
  void Encode(Piece& piece, int index);
  bool Pass(Piece& piece, const std::vector<std::string>& output, bool keep, bool counted, std::string& error);
  bool MayWait() const;
  void CarryOver(Piece& piece);
  void Close(Piece& piece, int64_t end);
  void Release(size_t bytes);

  const VideoPiecesSettings settings_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<Piece>> pieces_;
  std::shared_ptr<const Picture> last_;
  size_t held_ = 0;  // bytes of pictures that wait
  bool ended_ = false;
  bool cutShort_ = false;
  std::string firstFailure_;  // the piece that failed first, and how
  std::atomic<bool> giveUp_{false};
  std::atomic<int64_t> framesEncoded_{0};
  std::atomic<int64_t> encoderWork_{0};
  std::vector<std::thread> workers_;
};

}  // namespace platform
