// What an element remembers of its homogeneity.
#pragma once

#include <utility>

#include "common/runtime/timestamp.h"

namespace zem {

struct HomogeneityData {
  /// The fraction of the element's volume that lies in its dominant category.
  double homogeneity = 0;
  /// The category with the largest volume in the element; -1 for none.
  int dominantCategory = -1;

  double energy() const { return 1 - homogeneity; }
};

/// The latest value and the one before, so that a trial move is undone without computing anything.
class HomogeneityCache {
public:
  const HomogeneityData& data() const { return current_.data; }
  /// When data() was computed; timeZero if never.
  const TimeStamp& time() const { return current_.time; }

  /// Takes a value that holds now.
  void store(const HomogeneityData& data) {
    previous_ = current_;
    current_.data = data;
    ++current_.time;
  }
  /// Takes the other's latest value with its time, and has none before it.
  void copy(const HomogeneityCache& other) {
    current_ = other.current_;
    previous_ = {};
  }
  /// Forgets what was computed after that time.
  void revert(const TimeStamp& time) {
    while (current_.time > time) current_ = std::exchange(previous_, {});
  }

private:
  struct Entry {
    HomogeneityData data;
    TimeStamp time = timeZero;
  };
  Entry current_, previous_;
};

}  // namespace zem
