// Which threads run library code, which of them is the main one, and how a worker is cancelled.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pthread.h>

#include "common/runtime/lock.h"
#include "common/runtime/weakref.h"

namespace zem {

class Progress;
enum ProgressType : int;

/// The identity of the thread that constructs it.
class ZEMThreadID {
public:
  pthread_t handle() const { return handle_; }
  bool operator==(const ZEMThreadID& other) const { return pthread_equal(handle_, other.handle_); }

private:
  pthread_t handle_ = pthread_self();
};

/// The serial number and the progresses of one thread. Each thread makes its own before it calls
/// into the libraries.
class ZEMThreadState : public WeakTarget {
public:
  /// Becomes the calling thread's state, in place of any earlier one, and lets the thread be
  /// cancelled at its cancellation points.
  ZEMThreadState();
  ~ZEMThreadState();

  /// 0, 1, 2, ... in the order of creation; never reused.
  int id() const { return id_; }
  const ZEMThreadID& get_thread_ID() const { return thread_; }
  /// Whether the thread is gone. Its handle may belong to another thread by now.
  bool ended() const { return threadLife_.expired(); }
  bool operator==(const ZEMThreadState& other) const { return id_ == other.id_; }

  /// Keeps the list of progresses from changing. The holder must not get, impede or delete one:
  /// that, a second acquire, or a release by another thread, throws ErrProgrammingError.
  void acquireProgressLock() { progressLock_.acquire(); }
  void releaseProgressLock() { progressLock_.release(); }

  // These are defined in common/progress.

  /// The progress of that name, whatever its kind; if there is none, a new one of that type.
  std::shared_ptr<Progress> getProgress(std::string_view name, ProgressType type);
  /// Throws ErrNoProgress if there is none. Another thread must hold the progress lock.
  Progress& findProgress(std::string_view name) const;
  /// The least recently obtained first. Another thread must hold the progress lock.
  std::vector<std::string> getProgressNames() const;
  /// Stops every progress that the thread has now.
  void impedeProgress();
  /// Gives the progress up. It is destroyed as soon as no operation is reporting to it.
  void deleteProgress(const Progress& progress);

private:
  using ProgressList = std::vector<std::shared_ptr<Progress>>;

  ZEMThreadID thread_;
  std::weak_ptr<const void> threadLife_;
  int id_;
  ProgressList progresses_;
  HeldLock progressLock_;
};

std::ostream& operator<<(std::ostream& os, const ZEMThreadID& id);
std::ostream& operator<<(std::ostream& os, const ZEMThreadState& state);

/// The calling thread's state, or null.
ZEMThreadState* findThreadState();
/// The id of the calling thread's state, or -1.
int findThreadNumber();
/// One for each thread that has a state, until that is deleted.
int nThreadStates();

/// Gives the calling thread a new state and makes it the main thread.
void initThreadState();
/// Deletes the main thread's state, after which no thread is the main one.
void mainthread_delete();
/// Whether the calling thread counts as the main thread.
bool mainthread_query();
/// From now on every thread counts as the main thread.
void textMode();

/// Makes the state's thread unwind from its next cancellation point. Does nothing to the main
/// thread, or to one that has ended.
void cancelThread(const ZEMThreadState& state);
/// A cancellation point.
void testcancel();

}  // namespace zem
