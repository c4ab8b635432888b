// Outputs that only a material's properties can compute, such as energies and strains.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/python/pyref.h"
#include "engine/physics/elementevaluator.h"

namespace zem {

class PropertyOutput;

/// Makes the value of an output at a point, before the properties add theirs to it.
class PropertyOutputInit {
public:
  virtual ~PropertyOutputInit() = default;
  virtual OutputValue operator()(const PropertyOutput& output,
                                 const ElementEvaluator& at) const = 0;
};

template <Components components>
class ZeroPropertyOutputInit final : public PropertyOutputInit {
public:
  OutputValue operator()(const PropertyOutput&, const ElementEvaluator&) const override {
    return OutputValue(components);
  }
};

using ScalarPropertyOutputInit = ZeroPropertyOutputInit<Components::scalar()>;
using TwoVectorPropertyOutputInit = ZeroPropertyOutputInit<Components::vector(2)>;
using ThreeVectorPropertyOutputInit = ZeroPropertyOutputInit<Components::vector(3)>;
using SymmMatrix3PropertyOutputInit = ZeroPropertyOutputInit<Components::symTensor()>;

/// By the name of the parameter "type": the small strain for "Geometric" and "Elastic", Green's for
/// "Nonlinear Geometric", and zero for any other.
class POInitGeometricStrain final : public PropertyOutputInit {
public:
  OutputValue operator()(const PropertyOutput& output, const ElementEvaluator& at) const override;
};

/// One output, with the user's parameters.
class PropertyOutput {
public:
  /// `parameters` is a Python mapping. Throws ErrProgrammingError unless the name is registered.
  PropertyOutput(std::string name, PyRef parameters);

  const std::string& name() const { return name_; }
  /// That of the oldest registration of its name.
  int index() const { return index_; }

  /// At each point, what `init` makes plus the share of every property that the element's material
  /// lists for this output, active or not.
  std::vector<OutputValue> evaluate(const FEMesh& mesh, const Element& element,
                                    const PropertyOutputInit& init,
                                    std::span<const MasterCoord> points) const;

  // These take the interpreter lock, and relay Python's error for a parameter that is missing or of
  // another type.

  double getFloatParam(const std::string& key) const;
  int getIntParam(const std::string& key) const;
  std::string getStringParam(const std::string& key) const;
  /// The parameter's attribute "name".
  std::string getEnumParam(const std::string& key) const;
  /// What the parameter's method "name" returns.
  std::string getRegisteredParamName(const std::string& key) const;

  /// Whether this is the "Energy" output, and its "etype" is that one or "Total".
  bool includesEnergy(std::string_view etype) const;

private:
  auto read(const std::string& key, auto convert) const;

  std::string name_;
  PyRef parameters_;
  int index_;
};

/// A kind of output. The registry has no lock.
class PropertyOutputRegistration {
public:
  /// Joins the registry, until it is destroyed. The initializer may be null, and is not owned.
  PropertyOutputRegistration(std::string name, const PropertyOutputInit* initializer);
  ~PropertyOutputRegistration();
  PropertyOutputRegistration(const PropertyOutputRegistration&) = delete;
  PropertyOutputRegistration& operator=(const PropertyOutputRegistration&) = delete;

  /// As getPropertyOutputReg, but a miss throws ErrProgrammingError.
  static const PropertyOutputRegistration& named(std::string_view name);

  const std::string& name() const { return name_; }
  /// The number of registrations that were made before it.
  int index() const { return index_; }
  const PropertyOutputInit* initializer() const { return initializer_; }
  PropertyOutput instantiate(PyRef parameters) const { return {name_, std::move(parameters)}; }

private:
  std::string name_;
  int index_;
  const PropertyOutputInit* initializer_;
};

/// Counts the destroyed ones too.
int nPropertyOutputRegistrations();
/// The oldest of that name, or null.
const PropertyOutputRegistration* getPropertyOutputReg(std::string_view name);

}  // namespace zem
