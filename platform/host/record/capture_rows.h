// frames.csv as the capture writes it: each row goes out as soon as the
// picture it names is complete, the rows stay in order, and the file always
// ends on a whole row. The first picture that cannot be written ends the
// list just before the row that names it.
#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/system.h"

namespace platform {

class CaptureRows {
 public:
  CaptureRows() = default;
  CaptureRows(const CaptureRows&) = delete;
  CaptureRows& operator=(const CaptureRows&) = delete;
  ~CaptureRows();

  // Creates the new file `name` in `folder` (never through a link) and
  // writes its first row, `header`.
  bool Open(const os::Folder& folder, const std::string& name, const std::string& header, std::string& error);
  // A new picture, numbered from 1 in the order they are started.
  uint64_t StartPicture();
  // From any thread: the picture is complete, or not (`why` then names the file and the reason).
  void PictureDone(uint64_t picture, bool written, const std::string& why);
  // A row (with its line end) that names picture `picture`.
  void Add(std::string row, uint64_t picture);
  // True once a picture or a row could not be written: nothing more is taken.
  bool Failed();
  // Call when every started picture is done: writes the rows left, cuts the
  // file back to its first `mostRows` rows (after the header), and closes.
  // False, with the reason, when the list ends early for a reason of its own.
  bool Finish(uint64_t mostRows, std::string& error);
  // After Finish: the rows the file holds, and the last picture they name (0 for none).
  uint64_t RowsInFile() const { return rowEnds_.size() - 1; }
  uint64_t LastNamedPicture() const { return rowPictures_.empty() ? 0 : rowPictures_[RowsInFile()]; }
  // After Finish: whether the picture's files were written (a picture that
  // failed left none of its own).
  bool PictureWritten(uint64_t picture) const {
    return picture < pictures_.size() && pictures_[picture] == State::kWritten;
  }

 private:
  enum class State : uint8_t { kPending, kWritten, kFailed };
  // Moves the rows whose pictures are complete into the buffer.
  void TakeReadyRows();
  void Flush();
  void Fail(const std::string& why);

  std::string path_;
  int fd_ = -1;
  std::deque<std::pair<std::string, uint64_t>> waiting_;
  std::string buffer_;                    // whole rows not yet written
  std::vector<uint64_t> bufferPictures_;  // the picture each buffered row names
  // Where each row in the file ends, and the picture it names; [0] is the header.
  std::vector<uint64_t> rowEnds_;
  std::vector<uint64_t> rowPictures_;
  std::mutex mutex_;  // guards what the picture writers touch
  std::vector<State> pictures_;
  bool failed_ = false;
  std::string why_;
};

}  // namespace platform
