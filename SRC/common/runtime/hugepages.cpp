/*
 * Serves requests of 2 MiB or more by mmap and smaller ones from the heap. Size alone decides, so
 * a block must be freed with the size it was allocated with.
 */
#include "common/runtime/hugepages.h"

#include <memory>
#include <new>

#include <sys/mman.h>

namespace zem {
namespace {

constexpr std::size_t hugePage = 2 << 20;

class HugePageResource : public std::pmr::memory_resource {
  // Rounds up to a multiple of 2 MiB: 3 MiB becomes 4 MiB.
  static std::size_t wholePages(std::size_t bytes) { return (bytes + hugePage - 1) & -hugePage; }

  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    if (bytes < hugePage) return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    void* const block = mmap(nullptr, wholePages(bytes), PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    madvise(block, wholePages(bytes), MADV_HUGEPAGE);  // If it is refused, small pages will do.
    return block;
  }

  void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override {
    if (bytes < hugePage) {
      std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
    } else {
      munmap(block, wholePages(bytes));
    }
  }

  bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }
};

constinit HugePageResource resource;

}  // namespace

std::pmr::memory_resource* hugePages() { return &resource; }

void preferHugePages(void* block, std::size_t bytes) {
  // Moves block up to a 2 MiB boundary and shortens bytes to match, or fails if no huge page fits:
  // 5 MiB starting 1 MiB past a boundary leaves 4 MiB to advise.
  if (std::align(hugePage, hugePage, block, bytes)) {
    madvise(block, bytes & -hugePage, MADV_HUGEPAGE);
  }
}

}  // namespace zem
