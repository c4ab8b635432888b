/*
 * Resets and adds whole systems by walking the member pointer tables blocks and vectors, so a
 * member missing from its table would be neither cleared nor summed.
 */
#include "engine/physics/smallsystem.h"

#include <algorithm>

#include "common/runtime/zemerror.h"

namespace zem {

void SmallSystem::reset() {
  for (auto block : blocks) (this->*block).reset();
  for (auto member : vectors) {
    Vector& vector = this->*member;
    if (!vector.empty) zero(vector.values);
    vector.empty = true;
  }
}

void SmallSystem::reset(int nrows, int ncols) {
  for (auto block : blocks) (this->*block).reset(nrows, ncols);
  for (auto vector : vectors) (this->*vector).values.resize(nrows);
  reset();
}

SmallSystem& SmallSystem::operator+=(const SmallSystem& other) {
  // The blocks go first because they throw on a different shape, before any vector is indexed.
  for (auto block : blocks) this->*block += other.*block;
  for (auto member : vectors) {
    const Vector& term = other.*member;
    // Skipping keeps the sum's own vector marked empty, since forWriting() would clear that flag.
    if (term.empty) continue;
    const std::span sum = (this->*member).forWriting();
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += term.values[i];
  }
  return *this;
}

double& SmallSystem::Vector::at(int row) {
  // Checked first, so a bad row leaves the vector empty.
  checkedIndex(row, values.size());
  return forWriting()[row];
}

std::ostream& operator<<(std::ostream& os, const SmallSystem& system) {
  return os << system.stiffness;
}

}  // namespace zem
