// What every benchmark is measured against, so that its figure means the same
// on a fast or a busy machine: a plain copy of one 320x200 picture (64000
// bytes) timed in the same run, right before the case, and the 14.27 ms
// between two retraces.
//
//   const bench::AgainstReference reference(state);  // before the loop
//   for (auto _ : state) { ... }
//
// gives the counters "x_memcpy" (time of one iteration over one copy) and
// "retrace" (time of one iteration over 14.27 ms), from the benchmark's own
// time.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/machine/frontend.h"
#include "platform/machine/vga_types.h"

namespace bench {

constexpr double kRetraceSeconds = 1.0 / platform::kRetraceHz;

// One copy of the reference: a picture's bytes from one buffer to another.
class ReferenceCopy {
 public:
  void operator()() {
    std::memcpy(to_.data(), from_.data(), from_.size());
    benchmark::DoNotOptimize(to_.data());
    benchmark::ClobberMemory();
  }

 private:
  std::vector<uint8_t> from_ = std::vector<uint8_t>(platform::kVisibleBytes, 7);
  std::vector<uint8_t> to_ = std::vector<uint8_t>(platform::kVisibleBytes);
};

// Seconds of one reference copy now: the median of timed batches after a
// warm-up (a batch the scheduler interrupted does not move a median).
inline double ReferenceSeconds() {
  constexpr int kBatches = 31, kCopies = 64;
  ReferenceCopy copy;
  for (int i = 0; i < kCopies; ++i) copy();
  std::vector<double> batches;
  for (int b = 0; b < kBatches; ++b) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCopies; ++i) copy();
    batches.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kCopies);
  }
  std::nth_element(batches.begin(), batches.begin() + kBatches / 2, batches.end());
  return batches[kBatches / 2];
}

// Reports the time of one iteration as a fraction of `seconds` in `counter`,
// from the benchmark's own time: processor time, or real time for a case
// that asks for it. (The console prints such a counter with an "s" after it.)
inline void ReportFractionOf(benchmark::State& state, const char* counter, double seconds) {
  state.counters[counter] =
      benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Put before the loop; sets the counters as the benchmark ends.
class AgainstReference {
 public:
  explicit AgainstReference(benchmark::State& state) : state_(state), copySeconds_(ReferenceSeconds()) {}
  AgainstReference(const AgainstReference&) = delete;
  AgainstReference& operator=(const AgainstReference&) = delete;
  ~AgainstReference() {
    ReportFractionOf(state_, "x_memcpy", copySeconds_);
    ReportFractionOf(state_, "retrace", kRetraceSeconds);
  }

 private:
  benchmark::State& state_;
  double copySeconds_;
};

// For a case timed in pairs with the reference: each iteration times the
// case, then one copy; "x_memcpy" is the median of the pairs' ratios and
// "retrace" the median case over 14.27 ms. The benchmark's own time is the
// cases' (use with UseManualTime).
class InterleavedReference {
 public:
  explicit InterleavedReference(benchmark::State& state) : state_(state) {
    for (int i = 0; i < 64; ++i) copy_();
  }
  InterleavedReference(const InterleavedReference&) = delete;
  InterleavedReference& operator=(const InterleavedReference&) = delete;
  ~InterleavedReference() {
    if (ratios_.empty()) return;
    state_.counters["x_memcpy"] = Median(ratios_);
    state_.counters["retrace"] = Median(cases_) / kRetraceSeconds;
  }

  template <class Run>
  void Case(Run&& run) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    run();
    const auto between = Clock::now();
    copy_();
    const auto end = Clock::now();
    const double caseSeconds = std::chrono::duration<double>(between - start).count();
    const double copySeconds = std::chrono::duration<double>(end - between).count();
    state_.SetIterationTime(caseSeconds);
    cases_.push_back(caseSeconds);
    if (copySeconds > 0) ratios_.push_back(caseSeconds / copySeconds);
  }

 private:
  static double Median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
  }

  benchmark::State& state_;
  ReferenceCopy copy_;
  std::vector<double> cases_;
  std::vector<double> ratios_;
};

}  // namespace bench
