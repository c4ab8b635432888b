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

template <class T>
class LayoutTable;

/// A layout. It never changes, and the nodes of a mesh that are alike share one. It lives while
/// some node has it.
template <class T>
class FEWrapper {
public:
  /// By the index() of the field or equation, up to the highest that was ever defined.
  using Records = boost::container::small_vector<FieldEqnData, 8>;

  FEWrapper(Records records, LayoutTable<T>& table);
  FEWrapper(const FEWrapper&) = delete;

  /// Unique in the process, among the layouts of T.
  int id() const { return id_; }
  const Records& records() const { return records_; }
  FieldEqnData record(const T& quantity) const {
    const std::size_t index = quantity.index();
    return index < records_.size() ? records_[index] : FieldEqnData();
  }
  /// In their order.
  std::vector<const T*> defined() const;

  LayoutTable<T>& table() const { return table_; }

private:
  friend class LayoutTable<T>;

  Records records_;
  int id_;
  int users_ = 0;  // the nodes that have it
  LayoutTable<T>& table_;
};

/// The layouts that the nodes of one mesh have. They are few. Each of the first three counts a user
/// of the layout that it returns; release() counts one less.
template <class T>
class LayoutTable {
public:
  using Layout = FEWrapper<T>;

  LayoutTable() = default;
  LayoutTable(const LayoutTable&) = delete;

  /// Of a node that has nothing defined.
  const Layout& empty() { return getFEWrapper({}); }
  /// With one more definition. A first one goes after the `total` entries that a node has so far.
  /// The given layout loses a user.
  const Layout& with(const Layout& layout, const T& quantity, int total);
  /// With one definition less, which must be there. After the last, later entries move down. The
  /// given layout loses a user.
  const Layout& without(const Layout& layout, const T& quantity);
  /// Frees the layout when it has no user left.
  void release(const Layout& layout);
  /// Null if no node has it.
  const Layout* findByID(int id) const;

private:
  const Layout& getFEWrapper(const typename Layout::Records& records);
  /// Counts a user of the layout of these records, then one less of `layout`.
  const Layout& move(const Layout& layout, const typename Layout::Records& records);

  std::map<typename Layout::Records, Layout> layouts_;
};

}  // namespace zem
