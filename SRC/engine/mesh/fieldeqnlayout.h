// Layouts: which fields, or which equations, a node has, and where each one's entries are in the
// node's list. T is Field or Equation.
#pragma once

#include <compare>
#include <iosfwd>
#include <map>
#include <vector>

#include <boost/container/small_vector.hpp>

namespace zem {

/// What a layout knows of one field or equation.
struct FieldEqnData {
  int order = -1;   ///< among those that are defined, by their first definition
  int offset = -1;  ///< of its first entry; -1 unless it is defined
  int listed = 0;   ///< how many times it is defined

  auto operator<=>(const FieldEqnData&) const = default;
};

std::ostream& operator<<(std::ostream& os, const FieldEqnData& record);

/// A layout. It never changes, and the nodes of a mesh that are alike share one.
template <class T>
class FEWrapper {
public:
  /// By the index() of the field or equation, up to the highest that was ever defined.
  using Records = boost::container::small_vector<FieldEqnData, 8>;

  explicit FEWrapper(Records records);

  /// Unique in the process, among the layouts of T.
  int id() const { return id_; }
  const Records& records() const { return records_; }
  FieldEqnData record(const T& quantity) const {
    const std::size_t index = quantity.index();
    return index < records_.size() ? records_[index] : FieldEqnData();
  }
  /// In their order.
  std::vector<const T*> defined() const;

private:
  Records records_;
  int id_;
};

/// The layouts that have occurred in one mesh. They are few, and last as long as the table.
template <class T>
class LayoutTable {
public:
  using Layout = FEWrapper<T>;

  const Layout& empty() const { return empty_; }
  /// With one more definition. A first one goes after the `total` entries that a node has so far.
  const Layout& with(const Layout& layout, const T& quantity, int total);
  /// With one definition less, which must be there. After the last, later entries move down.
  const Layout& without(const Layout& layout, const T& quantity);
  /// Null if there is none.
  const Layout* findByID(int id) const;

private:
  const Layout& getFEWrapper(const typename Layout::Records& records);

  std::map<typename Layout::Records, Layout> layouts_;
  const Layout& empty_ = getFEWrapper({});
};

}  // namespace zem
