/*
 * Stores the value; the discarded lookup of the flux makes construction throw if it has not been
 * made.
 */
#include "engine/property/uniformsource.h"

#include "engine/material/cstrain.h"

namespace zem {

UniformSource::UniformSource(PyRef registration, std::string name, double value,
                             std::string_view flux)
    : EqnProperty(std::move(registration), std::move(name)), value_(value) {
  quantityNamed<VectorFlux>(flux);
}

}  // namespace zem
