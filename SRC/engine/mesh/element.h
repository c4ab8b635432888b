// The elements of a mesh: bulk elements, and interface elements on their faces and edges.
#pragma once

#include <memory>
#include <ranges>
#include <span>
#include <string>
#include <vector>

#include <boost/container/small_vector.hpp>
#include <vtkSmartPointer.h>

#include "common/runtime/weakref.h"
#include "engine/mesh/elementbase.h"
#include "engine/mesh/node.h"
#include "engine/skeleton/cskeletonbase.h"

class vtkIdList;

namespace zem {

class CSubProblem;
class ElementScatter;
class ElementSystems;
class Equation;
class Field;
class Flux;
class LinearizedSystem;
class Material;

/// One value for each row or column of an element's system. Allocates only beyond 64.
template <class T>
using PerLocalDoF = boost::container::small_vector<T, 64>;

/// A named datum that a property attaches to an element.
class ElementData : public PythonExportable<ElementData> {
public:
  explicit ElementData(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

private:
  std::string name_;
};

/// Its local degrees of freedom are those of function node 0 in that node's order, then those of
/// function node 1, and so on. Constness is shallow: a const element hands out its nodes as they
/// are.
class Element : public ElementBase {
public:
  /// `nodes` has one for each proto node. Throws ErrProgrammingError for another number, or for a
  /// map node where fields are interpolated.
  Element(const MasterElement& master, std::span<Node* const> nodes,
          const Material* material = nullptr);

  /// Its number in its mesh; -1 before it is added to one.
  int get_index() const { return index_; }
  void set_index(int index) { index_ = index; }
  bool belongsToMesh() const { return mesh_ != nullptr; }
  /// Null if it has none, or that has been freed. FEMesh::setMaterial changes it.
  const Material* material() const { return material_.get(); }
  /// Takes the material that its skeleton element has now, and keeps its mesh's count of materials.
  void refreshMaterial(const CSkeletonBase& skeleton);

  // Nodes

  std::span<Node* const> nodes() const { return {nodes_.data(), nodes_.size()}; }
  /// The node of field shape function n. Not checked.
  FuncNode& funcnode(int n) const {
    return static_cast<FuncNode&>(*nodes_[masterelement().funcnodes()[n]]);
  }
  /// All of those, as a range of pointers.
  auto funcnodes() const {
    return std::views::iota(0, nfuncnodes()) |
           std::views::transform([this](int n) { return &funcnode(n); });
  }
  Coord3D position(int i) const final { return nodes_[i]->position(); }
  /// i counts round and round the corners. A negative one throws ErrBadIndex.
  Node& getCornerNode(int i) const;
  FuncNode* getCornerFuncNode(int i) const { return getCornerNode(i).asFuncNode(); }
  /// The nodes along the edge of two corners, or around the face of three, in their order. Corners
  /// are recognised by position. A linear element returns what it is given.
  std::vector<Node*> getIntermediateNodes(std::span<Node* const> corners) const;

  // The skeleton element that it was built from

  void setSkeletonElement(CSkeletonBase& skeleton, const CSkeletonElement& element);
  /// Null for an interface element, and once the skeleton has been freed or renumbered.
  CSkeletonElement* get_skeleton_element() const;
  /// Throws ErrProgrammingError in those cases, as do the next two.
  CSkeletonElement& skeletonElement() const;
  vtkSmartPointer<vtkIdList> getPointIds() const { return skeletonElement().getPointIds(); }
  /// The mesh's node at end 0 or 1 of one of the tetrahedron's edges.
  Node& getSegmentNode(const FEMesh& mesh, int edge, int end) const;

  // Degrees of freedom and fields. A field counts as zero at a node that lacks it.

  int ndof() const;
  /// The mesh's number of each local degree of freedom.
  PerLocalDoF<int> localDoFmap() const;
  PerLocalDoF<double> localDoFs(const FEMesh& mesh) const;
  /// The mesh's number of each of the equation's ElementRows. Throws ErrNoSuchField unless the
  /// equation is active at every function node.
  PerLocalDoF<int> localEqnMap(const Equation& equation) const;

  OutputValue outputField(const FEMesh& mesh, const Field& field,
                          const MasterPosition& point) const;
  std::vector<OutputValue> outputFields(const FEMesh& mesh, const Field& field,
                                        std::span<const MasterCoord> points) const;
  /// Along a lab axis. A bad one throws ErrBadIndex.
  OutputValue outputFieldDeriv(const FEMesh& mesh, const Field& field, int direction,
                               const MasterPosition& point) const;
  std::vector<OutputValue> outputFieldDerivs(const FEMesh& mesh, const Field& field, int direction,
                                             std::span<const MasterCoord> points) const;
  /// See Flux::evaluate.
  std::vector<OutputValue> outputFluxes(const FEMesh& mesh, const Flux& flux,
                                        std::span<const MasterCoord> points) const;

  int nSCpoints() const { return masterelement().nSCpoints(); }
  MasterCoord getMasterSCpoint(int i) const { return masterelement().getSCpoint(i); }

  // In a subproblem. Without a material it adds nothing, and has nothing to post-process.

  bool allNodesAreInSubProblem(const CSubProblem& subproblem) const;
  /// Sums its integration points in the workspace, at the system's time, and adds the sums where
  /// the scatter places them.
  void make_linear_system(const CSubProblem& subproblem, ElementSystems& workspace,
                          ElementScatter& scatter, LinearizedSystem& system) const;
  void post_process(CSubProblem& subproblem) const;

  // Attached data, which the element does not own. An entry may be null; a bad index throws
  // ErrBadIndex; a name stands for the first entry that has it.

  /// Returns its index.
  int appendData(ElementData* data) const;
  ElementData* getData(int i) const { return data_[checkedIndex(i, data_.size())]; }
  void setData(int i, ElementData* data) const { data_[checkedIndex(i, data_.size())] = data; }
  void delData(int i) const { data_.erase(data_.begin() + checkedIndex(i, data_.size())); }
  void clearData() const { data_.clear(); }
  /// -1 if there is none.
  int getIndexByName(std::string_view name) const;
  ElementData* getDataByName(std::string_view name) const;
  /// Replaces the entry of the same name, or else appends.
  void setDataByName(ElementData& data) const;
  void delDataByName(std::string_view name) const;

  std::string_view name() const { return "Element"; }
  std::vector<std::string> namelist() const { return {}; }
  std::string repr() const final;
  std::string_view classname() const override { return "Element"; }

private:
  friend class FEMesh;

  // A pointer would dangle when the skeleton frees the element.
  struct Origin {
    WeakRef<CSkeletonBase> skeleton;
    uidtype uid = 0;
    int index = 0;
  };

  PerElementNode<Node*> nodes_;
  WeakRef<const Material> material_;
  Origin origin_;
  int index_ = -1;
  FEMesh* mesh_ = nullptr;  // it lives as long as its mesh
  mutable std::vector<ElementData*> data_;
};

class FaceBoundaryElement final : public Element {
public:
  using Element::Element;

  /// Each stands in for the other while that is null.
  Element* getFrontBulk() const { return front_ ? front_ : back_; }
  Element* getBackBulk() const { return back_ ? back_ : front_; }
  void setFrontBulk(Element* bulk) { front_ = bulk; }
  void setBackBulk(Element* bulk) { back_ = bulk; }

  std::string_view classname() const override { return "FaceBoundaryElement"; }

private:
  Element *front_ = nullptr, *back_ = nullptr;
};

class EdgeBoundaryElement final : public Element {
public:
  using Element::Element;
  std::string_view classname() const override { return "EdgeBoundaryElement"; }
};

// An interface element over bulk.getIntermediateNodes(corners), with no material. A face's normal
// is the right-hand normal of the corners, and its bulk elements are left for the caller to set.
// Throws ErrProgrammingError if the master element has another dimension or number of nodes. What
// refers to the new element counts it as gone once `bulk` is.

std::unique_ptr<FaceBoundaryElement> buildFaceBoundary(const MasterElement& master,
                                                       std::span<Node* const> corners,
                                                       const Element& bulk);
std::unique_ptr<EdgeBoundaryElement> buildEdgeBoundary(const MasterElement& master,
                                                       std::span<Node* const> corners,
                                                       const Element& bulk);

}  // namespace zem
