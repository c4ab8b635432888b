// Counts of the instances of a class, by which the application layer looks for leaks.
#pragma once

#include <atomic>

namespace zem {

/// An empty base that counts the objects of class T: class Node : public LiveCounted<Node>.
template <class T>
class LiveCounted {
public:
  /// How many exist now, on all threads.
  static long liveCount() { return count_; }

protected:
  LiveCounted() { ++count_; }
  LiveCounted(const LiveCounted&) noexcept { ++count_; }
  LiveCounted& operator=(const LiveCounted&) = default;
  ~LiveCounted() { --count_; }

private:
  static inline std::atomic<long> count_ = 0;
};

}  // namespace zem
