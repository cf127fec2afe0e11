#include "platform/host/record/capture_rows.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// Rows go to the file in pieces of about this size.
constexpr size_t kFlushBytes = 16 * 1024;

}  // namespace

CaptureRows::~CaptureRows() {
  if (fd_ >= 0) close(fd_);
}

bool CaptureRows::Open(const std::string& path, const std::string& header, std::string& error) {
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  path_ = path;
  pictures_.assign(1, State::kWritten);  // picture 0: the header names none
  waiting_.emplace_back(header, 0);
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
  if (buffer_.size() >= kFlushBytes) Flush();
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
    waiting_.pop_front();
  }
}

void CaptureRows::Flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const std::string reason = n < 0 ? std::strerror(errno) : "nothing written";
    // Keep the rows that went out whole; a row cut in two is taken back.
    const size_t whole = buffer_.rfind('\n', done == 0 ? std::string::npos : done - 1);
    const size_t keep = done == 0 || whole == std::string::npos ? 0 : whole + 1;
    rowsInFile_ += static_cast<uint64_t>(std::count(buffer_.begin(), buffer_.begin() + keep, '\n'));
    fileBytes_ += keep;
    if (ftruncate(fd_, static_cast<off_t>(fileBytes_)) != 0) {
      Fail(path_ + ": " + reason + ", and it cannot be cut back to whole rows: " + std::strerror(errno));
    } else {
      Fail(path_ + ": " + reason);
    }
    buffer_.clear();
    return;
  }
  rowsInFile_ += static_cast<uint64_t>(std::count(buffer_.begin(), buffer_.end(), '\n'));
  fileBytes_ += buffer_.size();
  buffer_.clear();
}

void CaptureRows::Fail(const std::string& why) {
  std::lock_guard lock(mutex_);
  failed_ = true;
  if (why_.empty()) why_ = why;
  waiting_.clear();
}

bool CaptureRows::Finish(std::string& error) {
  if (fd_ < 0) return true;
  TakeReadyRows();
  if (!Failed() && !waiting_.empty()) Fail("a picture was never finished");
  Flush();
  if (close(fd_) != 0) Fail(path_ + ": " + std::strerror(errno));
  fd_ = -1;
  std::lock_guard lock(mutex_);
  if (!failed_) return true;
  const uint64_t rows = rowsInFile_ > 0 ? rowsInFile_ - 1 : 0;
  error = why_ + "; frames.csv holds the first " + std::to_string(rows) + " retraces";
  return false;
}

}  // namespace platform
