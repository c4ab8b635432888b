// This fills the base class's protected state as that class would, so it depends on VTK's
// internals: the arrays are the base's to free, with delete[].
#include "common/IO/filters/zemCellLocator.h"

#include <algorithm>
#include <cmath>

#include <vtkDataSet.h>
#include <vtkIdList.h>
#include <vtkObjectFactory.h>

namespace zem {

vtkStandardNewMacro(zemCellLocator);

// The order matters: layOutBuckets sets Bounds, H and NumberOfOctants, the last of these sizes
// Tree, and enterCell needs them all.
void zemCellLocator::BuildLocatorInternal() {
  const vtkIdType nCells = DataSet ? DataSet->GetNumberOfCells() : 0;
  if (nCells < 1) {
    vtkErrorMacro("No cells to subdivide");
    return;
  }
  FreeSearchStructure();
  FreeCellBounds();
  // The marks and the query number start again together, since a search takes a cell as visited
  // where its mark equals the current number.
  delete[] CellHasBeenVisited;
  CellHasBeenVisited = new unsigned char[nCells]();
  QueryNumber = 0;

  layOutBuckets(nCells);
  Tree = new vtkIdList*[NumberOfOctants]();
  if (CacheCellBounds) StoreCellBounds();
  for (vtkIdType id = 0; id < nCells; ++id) {
    double computed[6];
    if (!CellBounds) DataSet->GetCellBounds(id, computed);
    enterCell(id, CellBounds ? CellBounds[id] : computed);
  }
  BuildTime.Modified();
}

void zemCellLocator::layOutBuckets(vtkIdType nCells) {
  if (Automatic) {
    const double buckets = static_cast<double>(nCells) / NumberOfCellsPerNode;
    // Each level splits a bucket in eight: 1000 cells at 25 a bucket want 40 buckets, whose log to
    // base 8 is 1.77, so Level is 2, with 64 leaves. Too few cells for one bucket give a negative
    // log, which the clamp below turns into level 0.
    Level = static_cast<int>(std::ceil(std::log(buckets) / std::log(8.0)));
  }
  Level = std::clamp(Level, 0, MaxLevel);
  NumberOfDivisions = 1 << Level;
  NumberOfOctants = 1;
  for (int level = 1; level <= Level; ++level) NumberOfOctants += 1 << (3 * level);

  const double diagonal = DataSet->GetLength();
  const double padding = diagonal > 0 ? diagonal / 100 : 1;  // a single point needs a bucket too
  DataSet->GetBounds(Bounds);
  for (int axis = 0; axis < 3; ++axis) {
    // Data that is flat on an axis still gets a width there, so that H, by which enterCell
    // divides, is above zero.
    Bounds[2 * axis] -= padding;
    Bounds[2 * axis + 1] += padding;
    H[axis] = (Bounds[2 * axis + 1] - Bounds[2 * axis]) / NumberOfDivisions;
  }
}

void zemCellLocator::enterCell(vtkIdType id, const double* cellBounds) {
  const int n = NumberOfDivisions;
  // Clamped as a double, before the cast, so that a coordinate far outside cannot overflow the
  // int.
  const auto bucketAt = [&](int axis, double x) {
    return static_cast<int>(std::fmin(std::fmax((x - Bounds[2 * axis]) / H[axis], 0), n - 1));
  };
  int first[3], last[3];
  for (int axis = 0; axis < 3; ++axis) {
    // A cell that ends on the wall between two buckets goes into both: with H 1 and a lower bound
    // of 0, one from 2 to 3 enters buckets 1 to 3.
    const double tolerance = H[axis] / 100;
    first[axis] = bucketAt(axis, cellBounds[2 * axis] - tolerance);
    last[axis] = bucketAt(axis, cellBounds[2 * axis + 1] + tolerance);
  }

  void* const occupied = reinterpret_cast<void*>(1);  // the base's mark for a parent octant
  // The leaves are the last level in Tree: at Level 2, they start at 73 - 64 = 9, after the root
  // and its 8 children.
  vtkIdList** const leaves = Tree + NumberOfOctants - n * n * n;
  for (int k = first[2]; k <= last[2]; ++k) {
    for (int j = first[1]; j <= last[1]; ++j) {
      for (int i = first[0]; i <= last[0]; ++i) {
        vtkIdList*& bucket = leaves[i + n * (j + n * k)];
        // A leaf that has a list had its parents marked when the list was made.
        if (!bucket) {
          MarkParents(occupied, i, j, k, n, Level);
          bucket = vtkIdList::New();
          bucket->Allocate(NumberOfCellsPerNode);
        }
        bucket->InsertNextId(id);
      }
    }
  }
}

}  // namespace zem
