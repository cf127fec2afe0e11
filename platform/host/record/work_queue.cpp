#include "platform/host/record/work_queue.h"

#include <algorithm>

#include "platform/os/system.h"

namespace platform {

unsigned UsableProcessors() { return os::UsableProcessors(); }

WorkQueue::WorkQueue(unsigned workers) : limit_(workers * 4u + 4u) {
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
}

WorkQueue::~WorkQueue() { Finish(); }

void WorkQueue::Add(std::function<void()> job) {
  // Without workers, as also after Finish, the job runs on the caller's thread before Add returns.
  if (workers_.empty()) {
    job();
    return;
  }
  {
    std::unique_lock lock(mutex_);
    hasRoom_.wait(lock, [this] { return jobs_.size() < limit_; });
    jobs_.push_back(std::move(job));
  }
  hasJob_.notify_one();
}

void WorkQueue::Finish() {
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  hasJob_.notify_all();
  for (std::thread& t : workers_) t.join();
  workers_.clear();
}

void WorkQueue::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      hasJob_.wait(lock, [this] { return finishing_ || !jobs_.empty(); });
      // An empty queue here means finishing_ is set; until it is empty, leftover jobs still run.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    hasRoom_.notify_one();
    job();
  }
}

}  // namespace platform
