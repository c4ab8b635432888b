// Where a worker thread may not be cancelled.
#pragma once

#include <pthread.h>

namespace zem {

/// Puts off the calling thread's cancellation until the scope ends.
///
/// glibc cancels a thread by unwinding its stack from a cancellation point (any wait, and most
/// input and output). That aborts the process inside a destructor, and strands the interpreter lock
/// or the threads of a parallel loop.
class NoCancellation {
public:
  NoCancellation() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous_); }
  ~NoCancellation() { pthread_setcancelstate(previous_, nullptr); }
  NoCancellation(const NoCancellation&) = delete;
  NoCancellation& operator=(const NoCancellation&) = delete;

private:
  int previous_;
};

}  // namespace zem
