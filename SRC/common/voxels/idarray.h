// Small numbers indexed by voxel, in as few bytes as they need.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ranges>
#include <span>
#include <variant>

#include "common/voxels/array.h"

namespace zem {

/// A number from 0 up for each voxel of a grid, held in one, two or four bytes. Most grids have a
/// handful of distinct numbers: set() widens the whole array once for a number that does not fit,
/// and assign() makes it as narrow as its new numbers let it be.
class IdArray {
public:
  /// Without elements.
  IdArray() = default;
  /// Every voxel has `id`, which is not negative.
  IdArray(const ICoord3D& size, int id) : ids_(Array<std::uint8_t>(size)) { fill(id); }
  /// Voxel i, counted with x fastest, has ids[i], which is not negative. Throws
  /// ErrProgrammingError unless there is one for each voxel.
  IdArray(const ICoord3D& size, std::span<const int> ids) {
    if (std::ssize(ids) != voxelCount(size)) {
      throw ErrProgrammingError(concat(ids.size(), " ids do not fill ", size));
    }
    assign(size, ids.empty() ? 0 : std::ranges::max(ids),
           [&](auto values) { std::ranges::copy(ids, values.begin()); });
  }

  /// Calls use(T()) with the narrowest T in which the numbers are held while none is larger than
  /// `largest`: std::uint8_t, std::uint16_t or std::int32_t.
  template <class Use>
  static decltype(auto) withTypeFor(int largest, const Use& use) {
    if (largest > std::numeric_limits<std::uint16_t>::max()) return use(std::int32_t());
    if (largest > std::numeric_limits<std::uint8_t>::max()) return use(std::uint16_t());
    return use(std::uint8_t());
  }

  const VoxelRange& voxels() const {
    return std::visit([](const auto& ids) -> const VoxelRange& { return ids.voxels(); }, ids_);
  }
  /// Bytes a voxel.
  std::size_t width() const {
    return std::visit([]<class T>(const Array<T>&) { return sizeof(T); }, ids_);
  }

  /// Not checked.
  int operator[](const ICoord3D& v) const {
    return std::visit([&v](const auto& ids) -> int { return ids[v]; }, ids_);
  }
  /// Throws ErrProgrammingError for an index out of bounds.
  int at(const ICoord3D& v) const {
    voxels().require(v);
    return (*this)[v];
  }
  /// Not checked; `id` is not negative.
  void set(const ICoord3D& v, int id) {
    widenFor(id);
    std::visit([&]<class T>(Array<T>& ids) { ids[v] = static_cast<T>(id); }, ids_);
  }
  void fill(int id) {
    widenFor(id);
    std::visit(
        [id]<class T>(Array<T>& ids) { std::ranges::fill(ids.values(), static_cast<T>(id)); },
        ids_);
  }

  /// Replaces the number n of each voxel in turn by change(n), which is called once for each.
  /// The voxels are not checked.
  template <std::ranges::input_range Voxels, class Change>
  void update(Voxels&& voxels, Change change) {
    auto next = std::ranges::begin(voxels);
    const auto end = std::ranges::end(voxels);
    int misfit = -1;  // a number too large for the ids as they are
    while (next != end) {
      std::visit(
          [&]<class T>(Array<T>& ids) {
            for (; next != end; ++next) {
              T& slot = ids[*next];
              const int id = change(static_cast<int>(slot));
              if (id > std::numeric_limits<T>::max()) {
                misfit = id;
                return;
              }
              slot = static_cast<T>(id);
            }
          },
          ids_);
      if (next != end) set(*next++, misfit);
    }
  }

  /// Makes it as narrow as numbers up to `largest` let it be, over a grid of that size, and has
  /// write(std::span<T>) give every voxel its number, x fastest.
  template <class Write>
  void assign(const ICoord3D& size, int largest, const Write& write) {
    withTypeFor(largest, [&]<class T>(T) { assignAs<T>(size, write); });
  }

  /// Calls read(std::span<const T>) with all the numbers, x fastest, for the T that holds them.
  template <class Read>
  decltype(auto) visitValues(Read read) const {
    return std::visit([&read](const auto& ids) -> decltype(auto) { return read(ids.values()); },
                      ids_);
  }

private:
  void widenFor(int id) {
    withTypeFor(id, [this]<class T>(T) { widen<T>(); });
  }
  template <class T, class Write>
  void assignAs(const ICoord3D& size, const Write& write) {
    auto* ids = std::get_if<Array<T>>(&ids_);
    if (!ids || ids->size() != size) ids = &ids_.emplace<Array<T>>(size);
    write(ids->values());
  }
  /// Copies the numbers into T's, unless they are as wide already.
  template <class T>
  void widen() {
    if (width() >= sizeof(T)) return;
    Array<T> wider(voxels().box().extent());
    visitValues([&wider](auto ids) { std::ranges::copy(ids, wider.values().begin()); });
    ids_ = std::move(wider);
  }

  std::variant<Array<std::uint8_t>, Array<std::uint16_t>, Array<std::int32_t>> ids_;
};

}  // namespace zem
