// The errors and warnings of a VTK reader or writer, which it would otherwise only print.
#pragma once

#include <vtkAlgorithm.h>
#include <vtkCallbackCommand.h>
#include <vtkErrorCode.h>
#include <vtkExecutive.h>
#include <vtkNew.h>

#include "common/runtime/cancellation.h"
#include "common/runtime/scopeexit.h"

namespace zem {

/// Calls run(), and tells whether the algorithm got through it without a complaint.
template <class Run>
bool runsCleanly(vtkAlgorithm& algorithm, const Run& run) {
  const NoCancellation noCancellation;
  bool clean = true;
  vtkNew<vtkCallbackCommand> listener;
  listener->SetClientData(&clean);
  listener->SetCallback(
      [](vtkObject*, unsigned long, void* flag, void*) { *static_cast<bool*>(flag) = false; });
  const std::initializer_list<vtkObject*> speakers = {&algorithm, algorithm.GetExecutive()};
  for (vtkObject* speaker : speakers) {
    speaker->AddObserver(vtkCommand::ErrorEvent, listener);
    speaker->AddObserver(vtkCommand::WarningEvent, listener);
  }
  const ScopeExit stopListening([&] {
    for (vtkObject* speaker : speakers) speaker->RemoveObserver(listener);
  });
  run();
  return clean && algorithm.GetErrorCode() == vtkErrorCode::NoError;
}

}  // namespace zem
