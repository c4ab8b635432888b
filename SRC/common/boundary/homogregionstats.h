// Counts of clipped volumes and of the subregion graphs that they met, for judging bin sizes.
#pragma once

namespace zem {

/// Adds one to nHomogCalcs and `nRegions` to nRegionsUsed. Safe on any thread.
void countHomogCalc(int nRegions);

/// Writes both counts and their quotient to zemcerr, and resets them.
void printHomogRegionStats();

}  // namespace zem
