// Serial numbers, which order objects the same way in every run, as addresses do not.
#pragma once

#include <atomic>

namespace zem {

/// The base of objects that are numbered 0, 1, 2, ... in the order of their creation.
class IdentifiedObject {
public:
  IdentifiedObject() : id_(mastercounter++) {}
  virtual ~IdentifiedObject();
  IdentifiedObject(const IdentifiedObject&) = delete;
  IdentifiedObject& operator=(const IdentifiedObject&) = delete;

  int objectid() const { return id_; }

  friend bool operator==(const IdentifiedObject& a, const IdentifiedObject& b) {
    return a.id_ == b.id_;
  }

private:
  static std::atomic<int> mastercounter;
  int id_;
};

/// Orders pointers to identified objects, the oldest first.
struct ltidobject {
  bool operator()(const IdentifiedObject* a, const IdentifiedObject* b) const {
    return a->objectid() < b->objectid();
  }
};

}  // namespace zem
