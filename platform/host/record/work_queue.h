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

// The processors this process may run on (its affinity, as taskset or a
// container sets it), at least 1.
unsigned UsableProcessors();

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
  // Apart, so that a new job wakes one worker and a taken job one waiting Add.
  std::condition_variable hasJob_;
  std::condition_variable hasRoom_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> workers_;
  size_t limit_;
  bool finishing_ = false;
};

}  // namespace platform
