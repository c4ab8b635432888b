// Fields: the unknowns of a problem, such as temperature and displacement. A field never changes;
// its values belong to a mesh, and whether it is defined or active to a subproblem.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "engine/physics/quantity.h"
#include "engine/tensors/outputval.h"

namespace zem {

class DegreeOfFreedom;
class FEMesh;
class PointData;

class Field : public Quantity<Field> {
public:
  /// The oldest field of that name. Throws ErrProgrammingError if there is none.
  static Field& getField(std::string_view name) { return named(name, "Field"); }

  std::string_view classname() const { return classname_; }
  Components components() const { return {kind_, ndof()}; }
  /// Null unless this is a CompoundField.
  virtual const Field* time_derivative() const { return nullptr; }

  /// All zero.
  OutputValue newOutputValue() const { return OutputValue(components()); }
  IndexP componenttype() const { return IndexP(FieldIndex(components())); }
  IndexP getIndex(std::string_view name) const { return indexNamed(components(), name); }
  /// In three dimensions every planarity asks for all components.
  IteratorP iterator(Planarity) const { return iterator_all(); }
  IteratorP iterator_all() const { return iteratorOver(components()); }

  // At a node. These throw ErrNoSuchField if the field is not defined there, and ErrBadIndex for a
  // component that it has not; a scalar ignores the component.

  /// The component's place among the node's degrees of freedom.
  int localindex(const PointData& point, int component) const;
  DegreeOfFreedom& operator()(const PointData& point, int component) const;
  double value(const FEMesh& mesh, const PointData& point, int component) const;
  void setvalue(FEMesh& mesh, const PointData& point, int component, double value) const;
  /// A value of another kind throws std::bad_cast.
  void setValueFromOutputValue(FEMesh& mesh, const PointData& point,
                               const OutputValue& value) const;
  /// This one gives zeros where the field is not defined.
  OutputValue output(const FEMesh& mesh, const PointData& point) const;

protected:
  Field(std::string name, Components components, std::string_view classname);

private:
  friend class CompoundField;

  Components::Kind kind_;
  std::string classname_;
};

/// Writes the name.
std::ostream& operator<<(std::ostream& os, const Field& field);

class VectorFieldBase final : public Field {
public:
  VectorFieldBase(std::string name, int ndof)
      : Field(std::move(name), Components::vector(ndof), "VectorFieldBase") {}
};

class SymmetricTensorField final : public Field {
public:
  explicit SymmetricTensorField(std::string name)
      : Field(std::move(name), Components::symTensor(), "SymmetricTensorField") {}
};

/// A field that evolves in time. Its time derivative is a plain field with the same components and
/// the next index, whose name ends in "_t" and whose class name in "Base".
class CompoundField : public Field {
public:
  /// Those of Field::all(), in its order.
  static std::vector<CompoundField*> allcompoundfields();

  const Field* time_derivative() const override { return &timeDerivative_; }

protected:
  CompoundField(const std::string& name, Components components, const std::string& classname)
      : Field(name, components, classname),
        timeDerivative_(name + "_t", components, classname + "Base") {}

private:
  Field timeDerivative_;
};

class ScalarField final : public CompoundField {
public:
  explicit ScalarField(const std::string& name)
      : CompoundField(name, Components::scalar(), "ScalarField") {}
};

class TwoVectorField final : public CompoundField {
public:
  explicit TwoVectorField(const std::string& name)
      : CompoundField(name, Components::vector(2), "TwoVectorField") {}
};

class ThreeVectorField final : public CompoundField {
public:
  explicit ThreeVectorField(const std::string& name)
      : CompoundField(name, Components::vector(3), "ThreeVectorField") {}
};

int countCompoundFields();
/// Throws ErrBadIndex if there are not that many.
CompoundField& getCompoundFieldByIndex(int index);

}  // namespace zem
