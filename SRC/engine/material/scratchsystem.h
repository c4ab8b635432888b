// Element systems for passing use.
#pragma once

#include <new>
#include <utility>
#include <vector>

#include "engine/physics/smallsystem.h"

namespace zem {

/// An empty system whose storage is borrowed from the thread's earlier ones, so that a loop does
/// not allocate. Several may live at once.
class ScratchSystem : public SmallSystem {
public:
  ScratchSystem(int nrows, int ncols) {
    if (!spares().empty()) {
      SmallSystem::operator=(std::move(spares().back()));
      spares().pop_back();
    }
    reset(nrows, ncols);
  }
  /// Where the spares have no room for its storage, the storage is freed.
  ~ScratchSystem() {
    try {
      spares().push_back(std::move(*this));
    } catch (const std::bad_alloc&) {
    }
  }
  ScratchSystem(const ScratchSystem&) = delete;
  ScratchSystem& operator=(const ScratchSystem&) = delete;

private:
  static std::vector<SmallSystem>& spares() {
    thread_local std::vector<SmallSystem> systems;
    return systems;
  }
};

}  // namespace zem
