/*
 * Caller and worker share one mutex, one condition variable and two flags; the busy flag stays set
 * from the handover until the job has returned.
 */
#include "platform/host/record/side_job.h"

namespace platform {

SideJob::SideJob() : thread_([this] { Work(); }) {}

SideJob::~SideJob() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void SideJob::Start(std::function<void()> job) {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    job_ = std::move(job);
    busy_ = true;
  }
  changed_.notify_all();
}

void SideJob::Wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
}

void SideJob::Work() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return busy_ || ending_; });
    if (busy_) {
      // The job runs unlocked, so others can reach their wait meanwhile; a job that waits on its
      // own SideJob would never end.
      lock.unlock();
      job_();
      lock.lock();
      busy_ = false;
      changed_.notify_all();
    } else {
      return;
    }
  }
}

}  // namespace platform
