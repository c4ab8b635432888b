// Couriers, which select, deselect or toggle many objects of a skeleton at once.
//
// A courier is one of three templates and a rule, which is a plain function. The rule's parameters
// after the skeleton become those of the constructor, followed by the two lists of trackers.
// derivedcouriers.h and skeletoncouriers.h hold the rules.
//
// A courier owns nothing that it is given. It passes over objects that have been freed since, and
// throws ErrProgrammingError if it misses anything else.
#pragma once

#include <functional>
#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine/skeleton/cskeletonbase.h"
#include "engine/skeleton/trackers/selectiontracker.h"

namespace zem {

class SkeletonSelectionCourier {
public:
  virtual ~SkeletonSelectionCourier() = default;
  SkeletonSelectionCourier(const SkeletonSelectionCourier&) = delete;
  SkeletonSelectionCourier& operator=(const SkeletonSelectionCourier&) = delete;

  /// A call from Python takes the hold of its skeleton's microstructure, which its pointer string
  /// carries from the call that made it.
  static constexpr bool heldThroughOwner = true;
  static constexpr unsigned holdParts = Hold::skeletons;

  // Each walks the objects afresh, and skips those that are not active. If the walk throws, what
  // it has changed so far stays.

  void select() const;
  void deselect() const;
  void toggle() const;

protected:
  using Visitor = std::function<void(CSkeletonSelectable&)>;

  /// The lists are those of a Lineage, which checks them at each walk.
  SkeletonSelectionCourier(const CSkeletonBase& skeleton, CSelectionTrackerVector children,
                           CSelectionTrackerVector parents);

  virtual void walk(const CSkeletonBase& skeleton, const Visitor& visit) const = 0;

private:
  friend class IntersectionCourier;

  using TrackerList = std::vector<WeakRef<CSelectionTrackerBase>>;
  struct Route {
    WeakRef<const CSkeletonBase> skeleton;
    TrackerList children, parents;
  };

  explicit SkeletonSelectionCourier(Route route) : route_(std::move(route)) {}

  const Route& route() const;
  const CSkeletonBase& skeleton() const { return route().skeleton.require("courier's skeleton"); }
  void change(bool (*toBeSelected)(bool isSelected)) const;

  std::optional<Route> route_;  // none once an IntersectionCourier has taken it
};

/// What the other courier yields now, as far as it is selected in the tracker now.
class IntersectionCourier final : public SkeletonSelectionCourier {
public:
  /// Takes over the other's skeleton and trackers. The other can then only be destroyed.
  IntersectionCourier(const CSelectionTracker& tracker, SkeletonSelectionCourier& other);

private:
  void walk(const CSkeletonBase&, const Visitor& visit) const override;

  TrackedSet objects_;
};

/// Yields what rule(skeleton, parameters...) returned at its construction, in that order.
template <auto rule, class = std::decay_t<decltype(rule)>>
class BulkSkelSelCourier;

/// Yields what rule(skeleton, parameters...) returns at the start of each walk.
template <auto rule, class = std::decay_t<decltype(rule)>>
class LiveCourier;

/// Yields those of (skeleton.*range)() that pass test(skeleton, object, parameters...) when the
/// walk reaches them.
template <auto range, auto test, class = std::decay_t<decltype(test)>>
class ConditionalCourier;

template <auto rule, class Objects, class... P>
class BulkSkelSelCourier<rule, Objects (*)(const CSkeletonBase&, P...)> final
    : public SkeletonSelectionCourier {
public:
  using Parameters = std::tuple<P...>;

  BulkSkelSelCourier(const CSkeletonBase& skeleton, P... parameters,
                     CSelectionTrackerVector children, CSelectionTrackerVector parents)
      : SkeletonSelectionCourier(skeleton, children, parents) {
    for (CSkeletonSelectable* object : rule(skeleton, parameters...)) {
      objects_.insert(*object);
      order_.push_back(object->getUid());
    }
  }

private:
  void walk(const CSkeletonBase&, const Visitor& visit) const override {
    for (const uidtype uid : order_) {
      if (CSkeletonSelectable* object = objects_.find(uid)) visit(*object);
    }
  }

  TrackedSet objects_;
  std::vector<uidtype> order_;  // may have repeats
};

/// A rule's argument, kept for later walks: a copy of a value, or a weak reference to an object.
template <class Parameter, class T = std::remove_reference_t<Parameter>>
class KeptArgument {
  static constexpr bool weak = std::is_base_of_v<WeakTarget, T>;

public:
  KeptArgument(T& value) requires(!weak) : kept_(value) {}
  KeptArgument(T& object) requires weak : kept_(&object) {}

  const T& get() const {
    if constexpr (weak) return kept_.require("courier's source");
    if constexpr (!weak) return kept_;
  }

private:
  std::conditional_t<weak, WeakRef<T>, T> kept_;
};

/// The base of the couriers that run their rule at each walk.
template <class... P>
class CourierWithArguments : public SkeletonSelectionCourier {
public:
  using Parameters = std::tuple<P...>;

  CourierWithArguments(const CSkeletonBase& skeleton, P... parameters,
                       CSelectionTrackerVector children, CSelectionTrackerVector parents)
      : SkeletonSelectionCourier(skeleton, children, parents), arguments_(parameters...) {}

protected:
  Parameters arguments() const {
    return std::apply([](const auto&... kept) { return Parameters(kept.get()...); }, arguments_);
  }

private:
  std::tuple<KeptArgument<P>...> arguments_;
};

template <auto rule, class Objects, class... P>
class LiveCourier<rule, Objects (*)(const CSkeletonBase&, P...)> final
    : public CourierWithArguments<P...> {
public:
  using CourierWithArguments<P...>::CourierWithArguments;

private:
  void walk(const CSkeletonBase& skeleton,
            const SkeletonSelectionCourier::Visitor& visit) const override {
    const auto arguments = std::tuple_cat(std::tie(skeleton), this->arguments());
    for (CSkeletonSelectable* object : std::apply(rule, arguments)) visit(*object);
  }
};

/// What a test needs of its parameters, checked when its courier is made: a function of the
/// skeleton and the parameters that throws if they do not fit, or none.
template <auto test>
inline constexpr auto checkParameters = nullptr;

template <auto range, auto test, class Object, class... P>
class ConditionalCourier<range, test, bool (*)(const CSkeletonBase&, Object, P...)> final
    : public CourierWithArguments<P...> {
public:
  ConditionalCourier(const CSkeletonBase& skeleton, P... parameters,
                     CSelectionTrackerVector children, CSelectionTrackerVector parents)
      : CourierWithArguments<P...>(skeleton, parameters..., children, parents) {
    if constexpr (!std::is_null_pointer_v<decltype(checkParameters<test>)>) {
      checkParameters<test>(skeleton, parameters...);
    }
  }

private:
  void walk(const CSkeletonBase& skeleton,
            const SkeletonSelectionCourier::Visitor& visit) const override {
    const auto arguments = this->arguments();
    for (auto* object : (skeleton.*range)()) {
      if (std::apply(test, std::tuple_cat(std::tie(skeleton, *object), arguments))) visit(*object);
    }
  }
};

}  // namespace zem
