// Attribute values that are sets of named things, such as the groups that a voxel is in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/container/flat_set.hpp>

#include "common/voxels/pixelattribute.h"

namespace zem {

/// Something that a ListAttribute can hold. It must leave all lists before it is destroyed.
class SubAttribute {
public:
  explicit SubAttribute(std::string name);
  virtual ~SubAttribute() = default;
  SubAttribute(const SubAttribute&) = delete;
  SubAttribute& operator=(const SubAttribute&) = delete;

  const std::string& name() const { return name_; }
  virtual void rename(std::string name) { name_ = std::move(name); }
  /// Its identity: it grows with the time of creation, and is never used again.
  std::uint64_t serial() const { return serial_; }

  /// Whether it separates voxels into categories.
  virtual bool is_meshable() const { return false; }
  /// By name, and the older first among namesakes.
  bool strictLessThan(const SubAttribute& other) const;
  virtual void print(std::ostream& os) const;

private:
  std::string name_;
  std::uint64_t serial_;
};

std::ostream& operator<<(std::ostream& os, const SubAttribute& member);

/// A set of members, oldest first, which it does not own.
class ListAttribute : public PixelAttribute {
public:
  struct Older {
    bool operator()(const SubAttribute* a, const SubAttribute* b) const {
      return a->serial() < b->serial();
    }
  };
  using Members = boost::container::flat_set<const SubAttribute*, Older>;

  const Members& members() const { return members_; }
  std::vector<std::string> names() const;
  bool contains(const SubAttribute* member) const { return member && members_.contains(member); }

  void add(const SubAttribute& member) { members_.insert(&member); }
  void remove(const SubAttribute& member) { members_.erase(&member); }
  /// Removes the first member of that name, if there is one.
  void remove(const std::string& name);

  bool strictLessThan(const PixelAttribute& other) const override;
  /// Only the meshable members count.
  bool operator<(const PixelAttribute& other) const override;
  bool numberedBefore(const PixelAttribute& other) const override;

  /// Writes Groups(a, b) or [No Groups], where Groups is displayname().
  void print(std::ostream& os) const override;
  virtual std::string_view displayname() const = 0;

private:
  Members members_;
};

}  // namespace zem
