// The place in a layer's pipeline where a clipper can be put in and taken out.
#pragma once

#include <vtkSmartPointer.h>

class vtkAlgorithm;
class vtkDataSet;
class vtkTableBasedClipDataSet;
class vtkUnstructuredGridAlgorithm;

namespace zem {

/// source -> clipper -> whole cells, while there is a clipper -> consumer. It keeps all of them
/// alive.
///
/// Where a face lies in a clip plane the clipper leaves cells whose corners repeat. Surface
/// filters take their faces for others than their neighbours' faces, and so drop faces of the cut
/// or draw faces inside the grid. The step after the clipper makes each such cell the tetrahedron
/// or pyramid that it is, or else the simplices of some size that it is made of.
class ClippableStage {
public:
  ClippableStage(vtkAlgorithm& source, vtkAlgorithm& consumer);

  void setSource(vtkAlgorithm& source);
  /// Null takes the clipper out.
  void setClipper(vtkTableBasedClipDataSet* clipper);
  vtkTableBasedClipDataSet* clipper() const;
  /// The clipped cells, while there is a clipper; null otherwise.
  vtkAlgorithm* clipped() const;

  /// What the consumer reads, brought up to date.
  vtkDataSet* output() const;

private:
  void connect();

  vtkSmartPointer<vtkAlgorithm> source_, consumer_;
  vtkSmartPointer<vtkTableBasedClipDataSet> clipper_;
  vtkSmartPointer<vtkUnstructuredGridAlgorithm> whole_;
};

}  // namespace zem
