#include "platform/machine/frontend.h"

#include <atomic>

#include "platform/machine/runtime.h"

namespace platform {
namespace {

// Until a front-end is chosen the machine runs on a clock that only moves
// when the show waits, and shows nothing.
class VirtualClock final : public FrontEnd {
 public:
  int64_t Now() override { return now_; }
  void SleepUntil(int64_t time) override {
    if (time > now_) now_ = time;
  }
  void Retrace(int64_t, const Picture&) override {}

 private:
  int64_t now_ = 0;
};

std::unique_ptr<FrontEnd> current;
std::atomic<int> stopStatus{-1};

}  // namespace

void SetFrontEnd(std::unique_ptr<FrontEnd> frontEnd) { current = std::move(frontEnd); }

FrontEnd* CurrentFrontEnd() {
  if (!current) current = std::make_unique<VirtualClock>();
  return current.get();
}

void RequestStop(int status) {
  int expected = -1;
  stopStatus.compare_exchange_strong(expected, status);
}

void CheckStop() {
  const int status = stopStatus.exchange(-1);
  if (status >= 0) Halt(status);
}

}  // namespace platform
