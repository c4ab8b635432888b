/*
 * Prints an entry's number in brackets, and reads or writes a degree of freedom's value in the
 * mesh's installed vector by its current number.
 */
#include "engine/mesh/freedom.h"

#include <ostream>

#include "engine/mesh/femesh.h"

namespace zem {

std::ostream& operator<<(std::ostream& os, const Numbered& entry) {
  return os << '[' << entry.index_ << ']';
}

double DegreeOfFreedom::value(const FEMesh& mesh) const { return mesh.get_dofvalue(index_); }

void DegreeOfFreedom::setValue(FEMesh& mesh, double value) const {
  mesh.dofvalues()[checkedIndex(index_, mesh.ndof())] = value;
}

}  // namespace zem
