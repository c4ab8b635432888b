#include "image/burn.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(burn_mod, m) {
  m.type<Burner>().member("next_nearest", &Burner::next_nearest);

  // Python cannot free a burner, so a courier never outlives its own.
  m.type<BasicBurner>().derives<Burner>().init<double, double, bool, bool>();
  m.alias("BasicBurner_next_nearest_get", "Burner_next_nearest_get");
  m.alias("BasicBurner_next_nearest_set", "Burner_next_nearest_set");
}

}  // namespace zem
