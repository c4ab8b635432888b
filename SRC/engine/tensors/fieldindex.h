// Components as objects, by which Python names them and steps through them. Library code has no
// need of these: it counts with ints (components.h).
#pragma once

#include <iosfwd>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/tensors/components.h"

namespace zem {

/// One component of a scalar, a vector or a symmetric tensor.
class FieldIndex {
public:
  /// What integer() counts: all components, or only the out-of-plane ones, from z or zz.
  enum class Numbering { full, outOfPlane };

  explicit FieldIndex(Components of, int component = 0, Numbering numbering = Numbering::full)
      : of_(of), component_(component), numbering_(numbering) {}
  /// The tensor entry (i, j). Throws ErrBadIndex unless both are axes.
  FieldIndex(int i, int j, Numbering numbering = Numbering::full);
  virtual ~FieldIndex() = default;

  Components::Kind kind() const { return of_.kind; }
  /// The position in a vector of components.
  int integer() const;
  bool in_plane() const;
  std::string_view shortstring() const { return of_.nameOf(component_); }
  /// The axes of the component: none, one, or its row and column.
  std::vector<int> components() const;
  /// The reverse of components(). Further axes are ignored; too few throw ErrProgrammingError.
  void set(std::span<const int> axes);

  /// For a tensor index. An iterator that has passed xy throws ErrBadIndex.
  int row() const;
  int col() const;
  bool diagonal() const { return component_ < 3; }

  /// The kinds are not compared.
  bool operator==(const FieldIndex& other) const { return integer() == other.integer(); }
  /// Writes ScalarFieldIndex(), VectorFieldIndex(2) or SymTensorIndex(0,2).
  friend std::ostream& operator<<(std::ostream& os, const FieldIndex& index);

protected:
  static constexpr int firstOutOfPlane = 2;

  Components of_;
  int component_;

private:
  Numbering numbering_;
};

/// An index that steps through the components of one planarity, in ascending order.
class FieldIterator : public FieldIndex {
public:
  explicit FieldIterator(Components of, Planarity planarity = ALL_INDICES,
                         Numbering numbering = Numbering::full);

  /// Does nothing at the end.
  void operator++();
  bool end() const { return component_ >= of_.size; }
  void reset();

private:
  void skipUnwanted();

  Planarity planarity_;
};

/// The handle in which an index goes to Python. It holds its own copy.
class IndexP {
public:
  explicit IndexP(const FieldIndex& index) : index_(std::make_unique<FieldIndex>(index)) {}
  IndexP(IndexP&&) = default;
  virtual ~IndexP() = default;

  FieldIndex& operator*() const { return *index_; }
  FieldIndex* operator->() const { return index_.get(); }
  /// A plain index, even of an iterator.
  IndexP cloneIndex() const { return IndexP(*index_); }

protected:
  explicit IndexP(std::unique_ptr<FieldIndex> index) : index_(std::move(index)) {}

private:
  std::unique_ptr<FieldIndex> index_;
};

/// The same for an iterator.
class IteratorP : public IndexP {
public:
  explicit IteratorP(const FieldIterator& iterator)
      : IndexP(std::make_unique<FieldIterator>(iterator)) {}

  void next() { ++iterator(); }
  bool end() const { return iterator().end(); }
  IteratorP cloneIterator() const { return IteratorP(iterator()); }

private:
  FieldIterator& iterator() const { return static_cast<FieldIterator&>(**this); }
};

std::ostream& operator<<(std::ostream& os, const IndexP& handle);

/// The component of that name; see Components::numberOf.
IndexP indexNamed(Components of, std::string_view name,
                  FieldIndex::Numbering numbering = FieldIndex::Numbering::full);
IteratorP iteratorOver(Components components);
/// In three dimensions every planarity asks for all six components.
IteratorP getSymTensorIterator(Planarity);

}  // namespace zem
