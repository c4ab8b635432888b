/*
 * Computes the outputs that depend on an element's material, and keeps the table of their kinds. A
 * PropertyOutput resolves its name to an index once, when it is constructed, so the registration
 * must exist by then. evaluate() lets the initializer make a value at a point and then passes it
 * through the properties that the material lists under that index. Parameters stay in Python and
 * are fetched by key at each request.
 */
#include "engine/IO/propertyoutput.h"

#include <Python.h>

#include "common/python/errorbridge.h"
#include "common/python/pythonlock.h"
#include "common/python/pyvalues.h"
#include "common/runtime/immortal.h"
#include "engine/material/cstrain.h"
#include "engine/material/material.h"
#include "engine/tensors/symmmatrix.h"

namespace zem {
namespace {

/// By index. A destroyed one leaves a null, so that materials' lists keep their meaning.
std::vector<const PropertyOutputRegistration*>& registrations() {
  // Made at the first call, so static registrations in other translation units can join whatever
  // their order of initialization.
  static Immortal<std::vector<const PropertyOutputRegistration*>> all;
  return *all;
}

}  // namespace

OutputValue POInitGeometricStrain::operator()(const PropertyOutput& output,
                                              const ElementEvaluator& at) const {
  // evaluate() calls this for each point, so the parameter is looked up in Python each time.
  const std::string type = output.getRegisteredParamName("type");
  const bool green = type == "Nonlinear Geometric";
  const bool geometric = green || type == "Geometric" || type == "Elastic";
  return OutputValue(
      std::make_shared<SymmMatrix3>(geometric ? findGeometricStrain(at, green) : SymTensor()));
}

// Outputs

PropertyOutput::PropertyOutput(std::string name, PyRef parameters)
    : name_(std::move(name)),
      parameters_(std::move(parameters)),
      index_(PropertyOutputRegistration::named(name_).index()) {}

std::vector<OutputValue> PropertyOutput::evaluate(const FEMesh& mesh, const Element& element,
                                                  const PropertyOutputInit& init,
                                                  std::span<const MasterCoord> points) const {
  return atEachPoint(mesh, element, points, [&](const ElementEvaluator& at) {
    OutputValue value = init(*this, at);
    // Without a material the initializer's value is the result.
    if (const Material* const material = element.material()) {
      for (const Property* property : material->outputProperties(index_)) {
        // A property meets the value as the ones before it left it, so it must add to it and not
        // replace it.
        property->output(at, *this, *value.valuePtr());
      }
    }
    return value;
  });
}

auto PropertyOutput::read(const std::string& key, auto convert) const {
  // Held until the return expression is done, so the conversion and the release of its references
  // happen under the lock too.
  const PyLock lock;
  // None has no items, so a lookup without parameters ends in a Python error that is relayed like
  // that of a missing key.
  PyObject* const mapping = parameters_ ? parameters_.get() : Py_None;
  return convert(relayed(PyMapping_GetItemString(mapping, const_cast<char*>(key.c_str()))));
}

double PropertyOutput::getFloatParam(const std::string& key) const { return read(key, floatOf); }

int PropertyOutput::getIntParam(const std::string& key) const { return read(key, intOf); }

std::string PropertyOutput::getStringParam(const std::string& key) const {
  return read(key, textOf);
}

std::string PropertyOutput::getEnumParam(const std::string& key) const {
  return read(key, [](const PyRef& value) { return textOf(attribute(value, "name")); });
}

std::string PropertyOutput::getRegisteredParamName(const std::string& key) const {
  return read(key, [](const PyRef& value) {
    return textOf(relayed(PyObject_CallObject(attribute(value, "name").get(), nullptr)));
  });
}

bool PropertyOutput::includesEnergy(std::string_view etype) const {
  // Tested first, because another output need not have an "etype", and reading a missing one
  // throws.
  if (name_ != "Energy") return false;
  const std::string wanted = getEnumParam("etype");
  return wanted == etype || wanted == "Total";
}

// Registrations

PropertyOutputRegistration::PropertyOutputRegistration(std::string name,
                                                       const PropertyOutputInit* initializer)
    : name_(std::move(name)), index_(nPropertyOutputRegistrations()), initializer_(initializer) {
  // The index was taken from the size before this push: with three entries present, the new one
  // gets index 3 and lands in slot 3.
  registrations().push_back(this);
}

PropertyOutputRegistration::~PropertyOutputRegistration() { registrations()[index_] = nullptr; }

const PropertyOutputRegistration& PropertyOutputRegistration::named(std::string_view name) {
  if (const auto* const found = getPropertyOutputReg(name)) return *found;
  throw ErrProgrammingError(concat("PropertyOutputRegistration ", name, " not found!"));
}

int nPropertyOutputRegistrations() { return static_cast<int>(registrations().size()); }

const PropertyOutputRegistration* getPropertyOutputReg(std::string_view name) {
  for (const PropertyOutputRegistration* registration : registrations()) {
    // Skips the nulls of destroyed registrations. If the oldest of several equal names is
    // destroyed, the name finds the next one, while outputs constructed earlier keep the old
    // index.
    if (registration && registration->name() == name) return registration;
  }
  return nullptr;
}

}  // namespace zem
