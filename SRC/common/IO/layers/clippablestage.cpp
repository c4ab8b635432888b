#include "common/IO/layers/clippablestage.h"

#include <vtkDataSet.h>
#include <vtkTableBasedClipDataSet.h>

namespace zem {

ClippableStage::ClippableStage(vtkAlgorithm& source, vtkAlgorithm& consumer)
    : source_(&source), consumer_(&consumer) {
  connect();
}

void ClippableStage::setSource(vtkAlgorithm& source) {
  source_ = &source;
  connect();
}

void ClippableStage::setClipper(vtkTableBasedClipDataSet* clipper) {
  clipper_ = clipper;
  connect();
}

vtkTableBasedClipDataSet* ClippableStage::clipper() const { return clipper_; }

vtkDataSet* ClippableStage::output() const {
  vtkAlgorithm& producer = *consumer_->GetInputAlgorithm();
  producer.Update();
  return vtkDataSet::SafeDownCast(producer.GetOutputDataObject(0));
}

void ClippableStage::connect() {
  if (clipper_) clipper_->SetInputConnection(source_->GetOutputPort());
  consumer_->SetInputConnection(clipper_ ? clipper_->GetOutputPort() : source_->GetOutputPort());
}

}  // namespace zem
