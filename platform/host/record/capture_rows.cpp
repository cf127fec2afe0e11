#include "platform/host/record/capture_rows.h"

#include <cerrno>
#include <cstring>

#include "platform/os/system.h"

namespace platform {

CaptureRows::~CaptureRows() {
  if (fd_ >= 0) os::Close(fd_);
}

bool CaptureRows::Open(const os::Folder& folder, const std::string& name, const std::string& header,
                       std::string& error) {
  const std::string path = folder.PathOf(name);
  fd_ = folder.CreateNew(name);
  if (fd_ < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  // The header goes out at once: a capture that has begun is always a list.
  if (os::WriteAll(fd_, header.data(), header.size()) != header.size()) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    os::Close(fd_);
    fd_ = -1;
    folder.Remove(name);
    return false;
  }
  path_ = path;
  pictures_.assign(1, State::kWritten);  // picture 0: the header names none
  rowEnds_.assign(1, header.size());
  rowPictures_.assign(1, 0);
  return true;
}

uint64_t CaptureRows::StartPicture() {
  std::lock_guard lock(mutex_);
  pictures_.push_back(State::kPending);
  return pictures_.size() - 1;
}

void CaptureRows::PictureDone(uint64_t picture, bool written, const std::string& why) {
  std::lock_guard lock(mutex_);
  pictures_[picture] = written ? State::kWritten : State::kFailed;
  if (!written && why_.empty()) why_ = why;
}

void CaptureRows::Add(std::string row, uint64_t picture) {
  waiting_.emplace_back(std::move(row), picture);
  TakeReadyRows();
  // Each row goes out with its picture, so that the list keeps up with the pictures on disk.
  Flush();
}

bool CaptureRows::Failed() {
  std::lock_guard lock(mutex_);
  return failed_;
}

void CaptureRows::TakeReadyRows() {
  std::lock_guard lock(mutex_);
  while (!waiting_.empty() && !failed_) {
    const State state = pictures_[waiting_.front().second];
    if (state == State::kPending) return;
    if (state == State::kFailed) {
      // The row would name a picture that is not there: the list ends before it.
      failed_ = true;
      waiting_.clear();
      return;
    }
    buffer_ += waiting_.front().first;
    bufferPictures_.push_back(waiting_.front().second);
    waiting_.pop_front();
  }
}

void CaptureRows::Flush() {
  if (buffer_.empty() || fd_ < 0) return;
  const size_t written = os::WriteAll(fd_, buffer_.data(), buffer_.size());
  const int reason = errno;
  // The rows that went out whole are counted; a row cut in two is taken back.
  size_t start = 0;
  for (uint64_t picture : bufferPictures_) {
    const size_t end = buffer_.find('\n', start) + 1;
    if (end > written) break;
    rowEnds_.push_back(rowEnds_.back() + end - start);
    rowPictures_.push_back(picture);
    start = end;
  }
  if (written != buffer_.size()) {
    if (!os::Truncate(fd_, rowEnds_.back())) {
      Fail(path_ + ": " + std::strerror(reason) + ", and it cannot be cut back to whole rows: " + std::strerror(errno));
    } else {
      Fail(path_ + ": " + std::strerror(reason));
    }
  }
  buffer_.clear();
  bufferPictures_.clear();
}

void CaptureRows::Fail(const std::string& why) {
  std::lock_guard lock(mutex_);
  failed_ = true;
  if (why_.empty()) why_ = why;
  waiting_.clear();
}

bool CaptureRows::Finish(uint64_t mostRows, std::string& error) {
  if (fd_ < 0) return true;
  TakeReadyRows();
  if (!Failed() && !waiting_.empty()) Fail("a picture was never finished");
  Flush();
  if (mostRows < RowsInFile()) {
    if (os::Truncate(fd_, rowEnds_[mostRows])) {
      rowEnds_.resize(mostRows + 1);
      rowPictures_.resize(mostRows + 1);
    } else {
      Fail(path_ + ": cannot be cut back to the retraces of the sound: " + std::strerror(errno));
    }
  }
  if (!os::Close(fd_)) Fail(path_ + ": " + std::strerror(errno));
  fd_ = -1;
  std::lock_guard lock(mutex_);
  if (!failed_) return true;
  error = why_;
  return false;
}

}  // namespace platform
