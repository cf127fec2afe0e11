/*
 * Runs jobs on worker threads that take them in order from a shared queue, or at once in the
 * caller when there are no workers.
 */
#include "platform/host/headless/work_queue.h"

namespace platform {

// Two workers, for example, allow 12 waiting jobs.
WorkQueue::WorkQueue(unsigned workers) : limit_(workers * 4u + 4u) {
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
}

WorkQueue::~WorkQueue() { Finish(); }

void WorkQueue::Add(std::function<void()> job) {
  if (workers_.empty()) {
    job();
    return;
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return jobs_.size() < limit_; });
  jobs_.push_back(std::move(job));
  // Callers and workers wait on the same condition, so notifying a single thread could wake the
  // wrong kind.
  changed_.notify_all();
}

void WorkQueue::Finish() {
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : workers_) t.join();
  workers_.clear();
}

void WorkQueue::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return finishing_ || !jobs_.empty(); });
      // An empty queue here means finishing, so queued jobs still run before the workers end.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    changed_.notify_all();
    job();
  }
}

}  // namespace platform
