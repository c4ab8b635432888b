// Integrates x^k over the master tetrahedron with the library's rule of degree k, and compares with
// the closed form k! / (k + 3)!. Exits 1 on any mismatch.
#include <cmath>
#include <cstdio>

#include "engine/elements/gausstable.h"

int main() {
  int failures = 0;
  const auto tables = zem::makeTetrahedronTables();
  for (const zem::GaussPtTable& table : tables) {
    const int k = table.order;
    double sum = 0;
    for (const zem::GaussPtData& point : table.points)
      sum += point.weight * std::pow(point.position[0], k);
    double exact = 1;
    for (int i = 1; i <= 3; ++i) exact /= k + i;
    if (std::abs(sum - exact) > 1e-14) {
      std::printf("degree %d: %.17g, not %.17g\n", k, sum, exact);
      ++failures;
    }
  }
  std::printf("%zu tetrahedron rules, %d wrong\n", tables.size(), failures);
  return failures == 0 && !tables.empty() ? 0 : 1;
}
