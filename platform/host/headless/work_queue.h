// A few worker threads for independent jobs (the capture's picture files),
// with a bounded backlog so memory stays small when the show runs ahead.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class WorkQueue {
 public:
  explicit WorkQueue(unsigned workers);
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;
  ~WorkQueue();

  // Waits while the backlog is full.
  void Add(std::function<void()> job);
  // Runs what is left and stops the workers.
  void Finish();

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> workers_;
  size_t limit_;
  bool finishing_ = false;
};

}  // namespace platform
