// The benchmarks' heap keeps what is freed for the next allocation, as a
// long-running program's heap does. glibc's defaults hand a large freed block
// (or any free that leaves more than 128 KiB at the top of the heap) back to
// the kernel at once, so a loop that reads and rewrites the same file faults
// every page of its buffers in again at each round; under a virtual machine a
// page then costs 10 to 40 us, which measures the kernel, not the code. Set
// LMF_BENCH_GLIBC_HEAP=1 to run with glibc's defaults.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>

namespace {

const bool kHeapKept = [] {
  const char* glibc = std::getenv("LMF_BENCH_GLIBC_HEAP");
  if (glibc && *glibc && *glibc != '0') return false;
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  return true;
}();

}  // namespace
#endif
