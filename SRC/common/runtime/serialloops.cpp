// Built under ThreadSanitizer alone. It cannot see how TBB, which is not built with it, hands
// ranges to its threads and joins them, and would report each parallel loop as a race. So there
// the loops, VTK's too, run on the calling thread.

#include <oneapi/tbb/global_control.h>

namespace zem {
namespace {

const tbb::global_control oneThreadForLoops(tbb::global_control::max_allowed_parallelism, 1);

}  // namespace
}  // namespace zem
