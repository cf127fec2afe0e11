#include "platform/host/record/video_pieces.h"

#include <chrono>
#include <cstdio>

#include "platform/host/record/video_painter.h"
#include "platform/host/record/video_writer.h"
#include "platform/machine/frontend.h"

namespace platform {
namespace {

// The show's pictures that may wait for their encoders: most of the show.
constexpr size_t kHeldBytes = size_t{256} << 20;

// Retraces a second, exactly.
constexpr double kRetraceRate = 35043.0 / 500.0;

}  // namespace

// "the encoder of piece 3 (from 7.1 s)", for the messages.
std::string VideoPieces::PieceName(const Piece& piece) {
  char from[32];
  std::snprintf(from, sizeof from, "%.1f", static_cast<double>(piece.first) / kRetraceRate);
  return "the encoder of piece " + std::to_string(piece.index + 1) + " (from " + from + " s)";
}

VideoPieces::VideoPieces(const VideoPiecesSettings& settings) : settings_(settings) {
  for (int i = 0; i < std::max(1, settings.encoders); ++i) workers_.emplace_back([this] { Work(); });
}

VideoPieces::~VideoPieces() { GiveUp(); }

// May run twice, since joined threads are skipped. The caller must not hold mutex_, which the
// workers need in order to leave.
void VideoPieces::GiveUp() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock, so that a worker between testing its condition and falling asleep cannot
    // miss the wake-up.
    giveUp_ = true;
    ended_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_)
    if (worker.joinable()) worker.join();
}

void VideoPieces::Cut(int64_t frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!pieces_.empty()) Close(*pieces_.back(), frame);
  auto piece = std::make_unique<Piece>();
  piece->first = frame;
  piece->index = static_cast<int>(pieces_.size());
  pieces_.push_back(std::move(piece));
  changed_.notify_all();
}

void VideoPieces::CarryOver(Piece& piece) {
  // A piece whose first retrace brought no picture of its own starts with
  // the one on the screen.
  if (!piece.pictures.empty() || !last_) return;
  // The picture is shared, not copied, yet held_ counts it once per entry, because it is released
  // once per entry.
  piece.pictures.emplace_back(0, last_);
  held_ += sizeof(Picture);
}

void VideoPieces::Close(Piece& piece, int64_t end) {
  CarryOver(piece);
  // Once the length is not negative, Pass stops after the last picture instead of waiting for
  // more. Cuts at 0 and 250 give the first piece 250 retraces.
  piece.frames = end - piece.first;
}

bool VideoPieces::MayWait() const {
  // Only while the encoders take what waits without the show's help: an
  // earlier piece is unfinished, or the last one's worker has more to draw.
  for (size_t i = 0; i + 1 < pieces_.size(); ++i)
    if (!pieces_[i]->finished) return true;
  // When all its pictures are read, the worker is itself waiting for the show, so waiting here
  // would block both. This matters in the palette pass, which reads without freeing.
  const Piece& open = *pieces_.back();
  return open.taken && open.read < open.pictures.size();
}

void VideoPieces::Add(int64_t frame, const Picture& picture) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The timeout is there because a requested stop does not signal changed_. The bound is soft:
  // when MayWait says no, the picture is added above it.
  while (held_ > kHeldBytes && !giveUp_ && !StopRequested() && MayWait())
    changed_.wait_for(lock, std::chrono::milliseconds(100));
  Piece& piece = *pieces_.back();
  const int64_t at = frame - piece.first;
  // A piece cut at 250 whose first picture comes at 253 gets the previous picture at 0 and the new
  // one at 3.
  if (at > 0) CarryOver(piece);
  piece.pictures.emplace_back(at, std::make_shared<const Picture>(picture));
  held_ += sizeof(Picture);
  last_ = piece.pictures.back().second;
  changed_.notify_all();
}

void VideoPieces::End(int64_t frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!pieces_.empty()) Close(*pieces_.back(), frames);
  ended_ = true;
  changed_.notify_all();
}

bool VideoPieces::Done() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Once one failed, the others are given up.
  if (giveUp_) return true;
  if (!ended_) return false;
  for (const auto& piece : pieces_)
    if (!piece->finished && piece->error.empty() && (piece->taken || !cutShort_)) return false;
  return true;
}

void VideoPieces::CutShort() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cutShort_ = true;
  }
  changed_.notify_all();
}

bool VideoPieces::WholeFromStart(std::vector<VideoPiece>& pieces, int64_t& frames, std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  pieces.clear();
  frames = 0;
  for (const auto& piece : pieces_) {
    if (!piece->finished || piece->frames < 0) break;
    if (piece->frames > 0) pieces.push_back({piece->file, piece->frames});
    frames += piece->frames;
    if (piece->cut) break;  // the video ends where it does
  }
  if (pieces.empty()) {
    error = "not even its first piece was encoded";
    if (!pieces_.empty() && !pieces_.front()->error.empty())
      error += " (" + PieceName(*pieces_.front()) + ": " + pieces_.front()->error + ")";
    return false;
  }
  return true;
}

bool VideoPieces::Whole(std::vector<VideoPiece>& pieces, std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  pieces.clear();
  // The failure that gave the others up, not theirs.
  if (!firstFailure_.empty()) {
    error = firstFailure_;
    return false;
  }
  for (const auto& piece : pieces_) {
    if (!piece->error.empty()) {
      error = PieceName(*piece) + ": " + piece->error;
      return false;
    }
    if (!piece->finished) {
      error = "a piece was not encoded";
      return false;
    }
    if (piece->frames > 0) pieces.push_back({piece->file, piece->frames});
  }
  if (pieces.empty()) {
    error = "the show ended before the video's first picture";
    return false;
  }
  return true;
}

// The caller holds mutex_.
void VideoPieces::Release(size_t bytes) {
  held_ -= bytes;
  changed_.notify_all();
}

void VideoPieces::Work() {
  while (true) {
    Piece* piece = nullptr;
    int index = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this, &piece, &index] {
        if (giveUp_ || cutShort_) return true;
        for (size_t i = 0; i < pieces_.size(); ++i) {
          if (!pieces_[i]->taken) {
            piece = pieces_[i].get();
            index = static_cast<int>(i);
            return true;
          }
        }
        return ended_;
      });
      if (piece == nullptr || giveUp_ || cutShort_) return;
      piece->taken = true;
    }
    Encode(*piece, index);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The pictures are drawn: their memory goes back.
      for (auto& picture : piece->pictures) {
        if (picture.second) Release(sizeof(Picture));
        picture.second.reset();
      }
      // One piece failed: the video cannot be whole. After a stop, the
      // pieces before it still are.
      if (piece->error.empty()) {
        piece->finished = true;
      } else if (!giveUp_) {
        if (firstFailure_.empty()) firstFailure_ = PieceName(*piece) + ": " + piece->error;
        if (!cutShort_) giveUp_ = true;
      }
      changed_.notify_all();
    }
  }
}

void VideoPieces::Encode(Piece& piece, int index) {
  const VideoFormat& format = *settings_.format;
  const std::string name = settings_.folder + "/piece" + std::to_string(index);
  piece.file = name + (settings_.wholeFile ? format.extension : ".nut");
  std::vector<std::string> output = {"-map", "0:v"};
  std::string error;
  if (format.paletteFirst) {
    // The palette of the whole piece first, then the piece with it.
    const std::string palette = name + "-palette.png";
    std::vector<std::string> making = output;
    for (const std::string& o : PaletteMakingOptions()) making.push_back(o);
    making.push_back(palette);
    // Keeps the pictures, since the second pass draws them again, and leaves the progress count
    // alone, so that no retrace counts twice.
    if (!Pass(piece, making, true, false, error)) {
      piece.error = error;
      return;
    }
    output = {"-i", palette};
    for (const std::string& o : PaletteUsingOptions()) output.push_back(o);
  }
  for (const std::string& o : format.pictureOptions(settings_.threads)) output.push_back(o);
  output.push_back("-an");
  if (settings_.wholeFile) {
    for (const std::string& o : format.fileOptions) output.push_back(o);
    output.insert(output.end(), {"-f", format.muxer});
  } else {
    output.insert(output.end(), {"-f", "nut"});
  }
  output.push_back(piece.file);
  if (!Pass(piece, output, false, true, error)) piece.error = error;
}

bool VideoPieces::Pass(Piece& piece, const std::vector<std::string>& output, bool keep, bool counted,
                       std::string& error) {
  VideoWriter writer;
  writer.OnWork([this] { ++encoderWork_; });
  const bool yuv = settings_.format->yuv;
  if (!writer.Start(
          output, settings_.width, settings_.height, yuv, [this] { return giveUp_.load(); }, error))
    return false;
  VideoPainter painter(settings_.scale);
  int64_t counted_ = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    piece.read = 0;
  }
  while (true) {
    std::shared_ptr<const Picture> picture;
    int64_t at = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this, &piece] {
        return giveUp_ || piece.read < piece.pictures.size() || piece.frames >= 0 || (cutShort_ && piece.read > 0);
      });
      if (giveUp_) break;
      // Cut short, the piece ends at the pictures drawn by then, at least its
      // first; a later pass draws as many.
      if (cutShort_ && piece.cutAt < 0 && piece.read > 0) piece.cutAt = static_cast<int64_t>(piece.read);
      const size_t limit =
          piece.cutAt >= 0 ? std::min(static_cast<size_t>(piece.cutAt), piece.pictures.size()) : piece.pictures.size();
      if (piece.read >= limit && (piece.cutAt >= 0 || piece.frames >= 0)) break;  // all is drawn
      at = piece.pictures[piece.read].first;
      picture = piece.pictures[piece.read].second;
      if (!keep) {
        piece.pictures[piece.read].second.reset();
        Release(sizeof(Picture));
      }
      ++piece.read;
      changed_.notify_all();
    }
    painter.Draw(*picture, writer.PictureBuffer(), writer.Width(), writer.Height(), yuv);
    if (!writer.AddPicture(at)) break;
    if (counted) {
      framesEncoded_ += at - counted_;
      counted_ = at;
    }
  }
  int64_t frames = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A piece cut short lasts until its first picture not drawn.
    if (piece.cutAt >= 0 && static_cast<size_t>(piece.cutAt) < piece.pictures.size()) {
      piece.frames = piece.pictures[static_cast<size_t>(piece.cutAt)].first;
      piece.cut = true;
    }
    frames = piece.frames;
  }
  const bool whole = writer.Close(frames < 0 ? 0 : frames, error);
  if (counted && frames > counted_) framesEncoded_ += frames - counted_;
  if (giveUp_ && error.empty()) error = "the encoding was given up";
  return whole && !giveUp_;
}

}  // namespace platform
