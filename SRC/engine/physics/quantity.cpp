#include "engine/physics/quantity.h"

#include "common/runtime/immortal.h"
#include "engine/physics/equation.h"
#include "engine/physics/field.h"
#include "engine/physics/flux.h"

namespace zem {

// Defined here, so that the library and all the extension modules share one of each.
template <class T>
std::vector<T*>& Quantity<T>::registry() {
  static Immortal<std::vector<T*>> list;
  return *list;
}

template class Quantity<Field>;
template class Quantity<Flux>;
template class Quantity<Equation>;

}  // namespace zem
