/*
 * Holds the current front-end and the pending stop request. RequestStop only records a status; the
 * program ends when CheckStop later takes it and calls Halt.
 */
#include "platform/machine/frontend.h"

#include <atomic>

#include "platform/machine/runtime.h"
#include "platform/machine/virtual_clock.h"

namespace platform {
namespace {

std::unique_ptr<FrontEnd> current;
std::atomic<int> stopStatus{-1};
std::atomic<bool> stopEverRequested{false};

}  // namespace

void SetFrontEnd(std::unique_ptr<FrontEnd> frontEnd) { current = std::move(frontEnd); }

FrontEnd* CurrentFrontEnd() {
  if (!current) current = std::make_unique<VirtualTimeFrontEnd>();  // until a host is chosen
  return current.get();
}

void RequestStop(int status) {
  int expected = -1;
  // Succeeds only while the value is -1, so the first pending status wins.
  stopStatus.compare_exchange_strong(expected, status);
  stopEverRequested = true;
}

bool StopRequested() { return stopStatus.load() >= 0; }

bool StopWasRequested() { return stopEverRequested.load(); }

void CheckStop() {
  // Taking the status resets it to -1, so one request halts once.
  const int status = stopStatus.exchange(-1);
  if (status >= 0) Halt(status);
}

}  // namespace platform
