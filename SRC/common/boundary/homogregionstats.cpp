#include "common/boundary/homogregionstats.h"

#include <array>
#include <atomic>
#include <ostream>

#include "common/runtime/zemcerr.h"

namespace zem {
namespace {

// Threads that counted in the same cache line would wait for each other on every element.
struct alignas(64) Tally {
  std::atomic<long> nRegionsUsed, nHomogCalcs;
};
std::array<Tally, 64> tallies;
std::atomic<unsigned> nThreadsSeen;

}  // namespace

void countHomogCalc(int nRegions) {
  thread_local Tally& tally = tallies[nThreadsSeen++ % tallies.size()];
  tally.nRegionsUsed += nRegions;
  ++tally.nHomogCalcs;
}

void printHomogRegionStats() {
  long nRegionsUsed = 0, nHomogCalcs = 0;
  for (Tally& tally : tallies) {
    nRegionsUsed += tally.nRegionsUsed.exchange(0);
    nHomogCalcs += tally.nHomogCalcs.exchange(0);
  }
  zemcerr << "printHomogRegionStats: nRegionsUsed=" << nRegionsUsed
          << " nHomogCalcs=" << nHomogCalcs << " average regions/calc ="
          << static_cast<double>(nRegionsUsed) / static_cast<double>(nHomogCalcs) << std::endl;
}

}  // namespace zem
