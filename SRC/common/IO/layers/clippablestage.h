// The place in a layer's pipeline where a clipper can be put in and taken out.
#pragma once

#include <vtkSmartPointer.h>

class vtkAlgorithm;
class vtkDataSet;
class vtkTableBasedClipDataSet;

namespace zem {

/// source -> clipper, while there is one -> consumer. It keeps all three alive.
class ClippableStage {
public:
  ClippableStage(vtkAlgorithm& source, vtkAlgorithm& consumer);

  void setSource(vtkAlgorithm& source);
  /// Null takes the clipper out.
  void setClipper(vtkTableBasedClipDataSet* clipper);
  vtkTableBasedClipDataSet* clipper() const;

  /// What the consumer reads, brought up to date.
  vtkDataSet* output() const;

private:
  void connect();

  vtkSmartPointer<vtkAlgorithm> source_, consumer_;
  vtkSmartPointer<vtkTableBasedClipDataSet> clipper_;
};

}  // namespace zem
