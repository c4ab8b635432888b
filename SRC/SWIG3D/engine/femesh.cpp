/*
 * Publishes the finite element mesh and its node index map to Python. Most entries bind a method
 * of FEMesh directly; lambdas stand in where an element changes owner, where arguments are adapted
 * or where a failed try becomes a wait. A call passes through the argument rules named by takes
 * and nullable, reaches the C++ function, and its result goes back by the rule in returns, if one
 * is given. Elements enter a mesh through addElement and addInterfaceElement, which both rely on
 * takeOver.
 */
#include <vtkDataArray.h>
#include <vtkUnstructuredGrid.h>

#include "common/runtime/holdkeys.h"
#include "SWIG3D/common/IO/vtkhandle.h"
#include "SWIG3D/engine/materialconversions.h"
#include "engine/mesh/meshdatacache.h"
#include "engine/mesh/meshqueries.h"
#include "engine/skeleton/skeletonfilter.h"

namespace zem {

/// An element that a builder has handed to Python, for a mesh to own.
static std::unique_ptr<Element> takeOver(Element& element) {
  // The check must come before the unique_ptr is made, since that pointer would delete an element
  // that a mesh already owns. Adding the same element twice thus ends in this error and leaves its
  // ownership as it was.
  if (element.belongsToMesh()) throw ErrProgrammingError("The element already belongs to a mesh");
  // Adopts the element by address, without a copy, so it must have been made with new. A caller
  // that drops the result frees the element.
  return std::unique_ptr<Element>(&element);
}

// The numbers in takes and nullable count the arguments from 1, and for a method the object itself
// is number 1. So takes<2, HandedOver> on addElement is about the element, while takes<1,
// UnheldObject> on a module function is about its first argument.
ZEM_MODULE(femesh_mod, m) {
  // The key of its hold, for the application's records of holds.
  m.def("_holdOfMesh", [](const FEMesh& object) { return holdKey(object.microstructureHold()); },
        takes<1, UnheldObject>);
  m.def("get_globalFEMeshCount", get_globalFEMeshCount);
  m.def("_lastMaterialRefresh", [] { return static_cast<long>(lastMaterialRefresh()); });
  // closestNode, getNodeIndexMap, getElementShapeCounts and dumpDoFs are free functions bound as
  // if they were methods, with the mesh as their first argument.
  m.type<FEMesh>()
      .init<CSkeletonBase&>()
      .destructor()

      .def("nnodes", &FEMesh::nnodes)
      .def("nelements", &FEMesh::nelements)
      .def("nedgements", &FEMesh::nedgements)
      .def("reserveFuncNodes", &FEMesh::reserveFuncNodes)
      .def("reserveMapNodes", &FEMesh::reserveMapNodes)
      .def("reserveElements", &FEMesh::reserveElements)
      .def("newFuncNode", &FEMesh::newFuncNode, takes<2, NativeObject>)
      .def("newMapNode", &FEMesh::newMapNode, takes<2, NativeObject>, returns<Face>)
      .def("getFuncNode", &FEMesh::getFuncNode)
      .def("getNode", &FEMesh::getNode, returns<Face>)
      .def("closestNode", closestNode, takes<2, NativeObject>, returns<Face>)
      .def("getElement", &FEMesh::getElement)
      .def("addElement", [](FEMesh& mesh, Element& e) { mesh.addElement(takeOver(e)); }, takes<2, HandedOver>)
      .def("addInterfaceElement", [](FEMesh& mesh, Element& e) { mesh.addInterfaceElement(takeOver(e)); },
           takes<2, HandedOver>)
      .def("funcnode_iterator", &FEMesh::funcnode_iterator)
      .def("node_iterator", &FEMesh::node_iterator)
      .def("element_iterator", &FEMesh::element_iterator)
      .def("edgement_iterator", &FEMesh::edgement_iterator)
      .def("getNodeIndexMap", getNodeIndexMap)
      .def("getElementShapeCounts", getElementShapeCounts, returns<DictOf<>>)
      .def("getGrid",
           [](const FEMesh& mesh, double factor, const CSkeletonBase& skeleton, SkeletonFilter& filter,
              vtkUnstructuredGrid& grid) { getGrid(mesh, factor, skeleton, filter, grid); })
      .def("getMaterialCellData",
           [](const FEMesh& mesh, const CSkeletonBase& skeleton, const SkeletonFilter& filter) {
             // The filter is taken by const reference here, while getGrid above takes both the
             // filter and the grid as non-const.
             return getMaterialCellData(mesh, skeleton, filter);
           })

      .def("addMaterial", &FEMesh::addMaterial)
      .def("removeMaterial", &FEMesh::removeMaterial)
      .def("getAllMaterials", &FEMesh::getAllMaterials, returns<SetOf<ManagedMaterial>>)
      .def("refreshMaterials", &FEMesh::refreshMaterials,
           takes<2, Changing<Hold::skeletons | Hold::meshes>>)
      .def("get_dofvalue", &FEMesh::get_dofvalue)
      .def("dumpDoFs", dumpDoFs, takes<2, FileName>)
      .def("getFieldSetByID", &FEMesh::getFieldSetByID)
      .def("getCurrentTime", &FEMesh::getCurrentTime)
      .def("setCurrentTime", &FEMesh::setCurrentTime)
      .def("setCurrentSubProblem", &FEMesh::setCurrentSubProblem, nullable<2>)
      .def("clearCurrentSubProblem", &FEMesh::clearCurrentSubProblem)
      .def("get_rwlock", &FEMesh::get_rwlock)
      .def("set_rwlock", &FEMesh::set_rwlock, nullable<2>)

      .def("setDataCache", &FEMesh::setDataCache)
      .def("replaceDataCache", &FEMesh::replaceDataCache)
      .def("clearDataCache", &FEMesh::clearDataCache)
      .def("cacheCurrentData", &FEMesh::cacheCurrentData)
      // Another time's readers release under the mesh's hold, which a restore that waited for
      // them would keep: it waits without it.
      .def("restoreCachedData",
           [](FEMesh& mesh, double time) {
             // A false result becomes an exception, not a Python value, so the wait takes place
             // outside this lambda.
             if (!mesh.tryRestoreCachedData(time)) throw WaitsForOthers();
           })
      .def("restoreLatestData",
           [](FEMesh& mesh) {
             if (!mesh.tryRestoreLatestData()) throw WaitsForOthers();
           })
      .def("releaseCachedData", &FEMesh::releaseCachedData)
      .def("dataCacheSize", &FEMesh::dataCacheSize)
      .def("isEmptyCache", &FEMesh::isEmptyCache)
      .def("atLatest", &FEMesh::atLatest)
      .def("atEarliest", &FEMesh::atEarliest)
      .def("earliestTime", &FEMesh::earliestTime)
      .def("latestTime", &FEMesh::latestTime)
      .def("cachedTimes", &FEMesh::cachedTimes);

  // The class has a destructor entry but no constructor, so Python can release a map that
  // getNodeIndexMap made but cannot build one by calling the class.
  m.type<NodeIndexMap>()
      .destructor()
      .def("size", &NodeIndexMap::size)
      .def("position", &NodeIndexMap::position)
      .def("index", &NodeIndexMap::index);
}

}  // namespace zem
