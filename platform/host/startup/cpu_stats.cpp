/*
 * Measures where processor time goes by wrapping another front-end and passing each call through.
 * Waits and presents are bracketed by readings of the calling thread's processor clock, and the
 * differences pile up in totals_. Begin takes a starting sample once the delay has passed, and
 * Shutdown takes the closing one and prints the differences. The thread clock belongs to whichever
 * thread asks, so the calls must all come from the show's thread.
 */
#include "platform/host/startup/cpu_stats.h"

#include <time.h>

#include <cstdio>
#include <string>

namespace platform {
namespace {

double Seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Running totals since the front-end opened.
struct Totals {
  double wall = 0, process = 0, thread = 0, present = 0, wait = 0;
};

class StatsFrontEnd final : public FrontEnd {
 public:
  StatsFrontEnd(std::unique_ptr<FrontEnd> inner, double afterSeconds)
      : inner_(std::move(inner)), opened_(Seconds(CLOCK_MONOTONIC)), after_(afterSeconds) {
    // With no delay the stretch starts here, so work before the first wait or present counts too.
    if (after_ <= 0) start_ = Sample();
  }

  int64_t Now() override { return inner_->Now(); }

  void SleepUntil(int64_t time) override {
    const double begin = Begin();
    inner_->SleepUntil(time);
    // Processor time, not elapsed time: a sleeping thread adds almost nothing here.
    totals_.wait += Seconds(CLOCK_THREAD_CPUTIME_ID) - begin;
  }

  void Retrace(int64_t tick, const Picture& picture) override {
    const double begin = Begin();
    inner_->Retrace(tick, picture);
    totals_.present += Seconds(CLOCK_THREAD_CPUTIME_ID) - begin;
  }

  void KeyWanted() override { inner_->KeyWanted(); }

  // Closing the window or finishing the capture counts with the rest.
  bool Shutdown() override {
    const double begin = Begin();
    const bool complete = inner_->Shutdown();
    // Added before Report samples the totals, or the shutdown's cost would be counted as the
    // show's.
    totals_.wait += Seconds(CLOCK_THREAD_CPUTIME_ID) - begin;
    if (!reported_) Report();
    reported_ = true;
    return complete;
  }

 private:
  Totals Sample() const {
    Totals now = totals_;
    now.wall = Seconds(CLOCK_MONOTONIC);
    now.process = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    now.thread = Seconds(CLOCK_THREAD_CPUTIME_ID);
    return now;
  }

  // Starts the stretch once its time has come; returns the thread's time.
  double Begin() {
    if (!start_ && Seconds(CLOCK_MONOTONIC) - opened_ >= after_) start_ = Sample();
    return Seconds(CLOCK_THREAD_CPUTIME_ID);
  }

  void Report() const {
    if (!start_) {
      std::fprintf(stderr, "tessarine: stats: the show ended within the first %.2f s\n", after_);
      return;
    }
    const Totals end = Sample();
    CpuShares shares;
    shares.wall = end.wall - start_->wall;
    shares.cpu = end.process - start_->process;
    shares.present = end.present - start_->present;
    // With thread 1.0, present 0.7, wait 0.1 and process 1.2, show is 0.2 and rest 0.3: the wait
    // plus 0.2 from other threads.
    shares.show = end.thread - start_->thread - shares.present - (end.wait - start_->wait);
    shares.rest = shares.cpu - shares.show - shares.present;
    std::fprintf(stderr, "%s\n", CpuStatsLine(shares).c_str());
  }

  std::unique_ptr<FrontEnd> inner_;
  const double opened_;
  const double after_;
  Totals totals_;
  std::optional<Totals> start_;
  bool reported_ = false;
};

}  // namespace

std::string CpuStatsLine(const CpuShares& s) {
  char line[200];
  // Several busy threads can pass 100%: 2 s cpu in 1 s wall gives 200%. A zero wall prints 0.0
  // instead of dividing.
  std::snprintf(line, sizeof line,
                "tessarine: %.2f s wall, %.2f s cpu (%.1f%% of a core): show %.2f s, present %.2f s, rest %.2f s",
                s.wall, s.cpu, s.wall > 0 ? 100 * s.cpu / s.wall : 0.0, s.show, s.present, s.rest);
  return line;
}

std::unique_ptr<FrontEnd> WithCpuStats(std::unique_ptr<FrontEnd> frontEnd, double afterSeconds) {
  return std::make_unique<StatsFrontEnd>(std::move(frontEnd), afterSeconds);
}

}  // namespace platform
