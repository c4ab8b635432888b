// The bindings of a canvas and its layers, each of whose calls holds the canvas's scene lock:
// Python may add, change and destroy a canvas's layers, and move its camera, on one thread while
// others save the canvas, and each waits for the other. The wait lets the interpreter lock go, as
// every call does. Each call holds, shared, the microstructures of what its canvas or layer draws.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "SWIG3D/frame/module.h"
#include "common/IO/ghostzemcanvas.h"
#include "common/IO/layers/canvaslayer.h"

namespace zem {

/// The bindings of a canvas or of a kind of layer, as those of Class, but under the scene lock.
template <class Drawn>
class SceneClass {
public:
  explicit SceneClass(Class<Drawn> type) : type_(std::move(type)) {}

  template <class... Ancestors>
  SceneClass& derives() {
    type_.template derives<Ancestors...>();
    return *this;
  }

  /// new_X of a layer, by the constructor that takes the canvas first, then these.
  template <class Canvas, class... Parameters>
    requires std::same_as<Canvas, GhostZEMCanvas&>
  SceneClass& init() {
    type_.factory(made<Parameters...>);
    return *this;
  }

  SceneClass& destructor() {
    type_.destructor(freed);
    return *this;
  }

  template <class F, class... Tags>
  SceneClass& def(std::string_view name, F callable, Tags... tags) {
    type_.def(name, held<KeyHolder>(callable, frame::Signature<F, Drawn>()), tags...);
    return *this;
  }

  /// A method that only reads the scene, as a draw does.
  template <class F, class... Tags>
  SceneClass& defReading(std::string_view name, F callable, Tags... tags) {
    type_.def(name, held<ReadingKey>(callable, frame::Signature<F, Drawn>()), tags...);
    return *this;
  }

private:
  template <class... Parameters>
  static std::unique_ptr<Drawn> made(
      GhostZEMCanvas& canvas,
      Parameters... arguments) {  // NOLINT(performance-unnecessary-value-param)
    const KeyHolder scene(*canvas.sceneLock());
    return std::make_unique<Drawn>(canvas, std::forward<Parameters>(arguments)...);
  }

  static void freed(Drawn* drawn) {
    if (!drawn) return;
    const std::shared_ptr<RecursiveLock> lock = drawn->sceneLock();  // which outlives `drawn`
    const KeyHolder scene(*lock);
    delete drawn;
  }

  /// The callable, of the signature R(Self, P...), with the same signature, under the lock held
  /// by a Key.
  template <class Key, class F, class R, class Self, class... P>
  static auto held(F callable, std::type_identity<R(Self, P...)>) {
    return [callable](Self drawn, P... arguments) -> R {
      const std::shared_ptr<RecursiveLock> lock = drawn.sceneLock();
      const Key scene(*lock);
      requireStillHeld(drawn);
      return std::invoke(callable, drawn, std::forward<P>(arguments)...);
    };
  }

  /// The frame took, shared, the holds of what the canvas's layers draw, before this call had its
  /// scene lock: a layer added or given other objects meanwhile has the frame run it again.
  static void requireStillHeld(const Drawn& drawn) {
    ReachedHolds reached;
    drawn.readHolds(reached);
    requireHeld(reached);
  }

  Class<Drawn> type_;
};

}  // namespace zem
