// The reference itself as a case: its x_memcpy stays near 1 when the
// machine is steady, and the report takes its time from here.
#include "bench_reference.h"

namespace {

void BM_MemcpyReference(benchmark::State& state) {
  bench::ReferenceCopy copy;
  const bench::AgainstReference reference(state);
  for (auto _ : state) copy();
}
BENCHMARK(BM_MemcpyReference);

}  // namespace
