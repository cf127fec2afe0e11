// One job at a time on a thread of its own, for work that can go alongside
// the caller's: Start hands it over, Wait returns once it is done.
#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class SideJob {
 public:
  SideJob();
  ~SideJob();
  SideJob(const SideJob&) = delete;
  SideJob& operator=(const SideJob&) = delete;

  // Waits for the job before, then runs `job` on the side.
  void Start(std::function<void()> job);
  void Wait();

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> job_;
  bool busy_ = false;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace platform
