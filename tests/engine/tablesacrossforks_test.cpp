// Tables of the process that are made at their first use, on whatever thread first uses them, and
// the children of forks that came while another thread made them.
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/IO/ghostzemcanvas.h"
#include "common/boundary/protovsbnode.h"
#include "engine/elements/elementshape.h"
#include "engine/modifiers/refine/canonicalorder.h"
#include "engine/modifiers/refine/refinementrules.h"
#include "engine/modifiers/snap/nodesnappers.h"
#include "engine/tensors/crystalsymmetry.h"

namespace zem {
namespace {

/// Each looks something up in one table, which it makes at its first use, and says whether it
/// found what the table holds. Some are made by a once, which glibc starts again in a child of a
/// fork that came during it, and ThreadSanitizer's pthread_once does not.
struct Table {
  const char* name;
  bool (*lookUp)();
  bool byOnce = false;
};

const Table tables[] = {
    {"refinement rules", [] { return refinement::ruleFor(0b111111).candidates.size() == 3; }},
    {"canonical orders", [] { return CanonicalOrderMapper::size() > 0; }},
    {"element shapes", [] { return getShape("Tetrahedron").ncorners() == 4; }},
    {"snapping kinds", [] { return snap::kindOf({0}) != nullptr; }},
    {"crystal symmetries",
     [] { return getEquivalentRotations(AnisoCrystalSymmetry::cubic)->size() == 24; }},
    {"voxel boundary nodes", [] { return protoNodeTable()[1].has_value(); }},
    {"windows of saves", [] { return !GhostZEMCanvas().clipping(); }, true},
};

/// Forks, over and over, while another thread makes the table at its first use; each child looks
/// something up in it, under an alarm, and exits. Returns the number of children that did not
/// exit cleanly.
int childrenThatFailWhileMade(const Table& table) {
  std::atomic<bool> made = false;
  std::thread maker([&] {
    table.lookUp();
    made = true;
  });
  std::vector<pid_t> children;
  int failed = 0;
  while (!made && children.size() < 200) {
    const pid_t child = fork();
    if (child == 0) {
      alarm(10);
      _exit(table.lookUp() ? 0 : 1);
    }
    if (child < 0) ++failed;
    if (child > 0) children.push_back(child);
  }
  maker.join();
  for (const pid_t child : children) {
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ++failed;
    }
  }
  return failed;
}

TEST(TablesAcrossForks, AreThereInAChildOfAForkWhileAnotherThreadMadeThem) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's allocator is not guarded across a fork from a process whose "
                  "other threads allocate";
#endif
  // Only a new process has tables still to make.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Table& table : tables) {
#if defined(__SANITIZE_THREAD__)
    if (table.byOnce) continue;
#endif
    EXPECT_EXIT(std::exit(childrenThatFailWhileMade(table)), testing::ExitedWithCode(0), "")
        << table.name;
  }
}

}  // namespace
}  // namespace zem
