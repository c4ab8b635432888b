// A stack read on every core while the memory that its files take runs short. The cap is this
// program's own operator new, which refuses large blocks beyond a budget: a cap on the process
// cannot stand in for it under the sanitizers, whose operator new ends the process when memory
// runs out rather than throw std::bad_alloc.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <optional>

#include <gtest/gtest.h>
#include <malloc.h>
#include <oneapi/tbb/global_control.h>
#include <unistd.h>

#include "common/runtime/parallel.h"
#include "common/runtime/zemerror.h"
#include "image/zemimage3d.h"
#include "support/expecterror.h"
#include "testimages.h"

namespace {

/// Blocks of at least this many bytes count against the budget.
constexpr std::size_t largeBlock = 64 << 10;

std::atomic<std::size_t> liveLarge = 0, peakLarge = 0, refusedLarge = 0;
std::atomic<std::size_t> budget = std::numeric_limits<std::size_t>::max();

void* take(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (!block) throw std::bad_alloc();
  const std::size_t usable = malloc_usable_size(block);
  if (usable < largeBlock) return block;
  const std::size_t live = liveLarge += usable;
  if (live > budget.load()) {
    liveLarge -= usable;
    ++refusedLarge;
    std::free(block);
    throw std::bad_alloc();
  }
  for (std::size_t peak = peakLarge; live > peak && !peakLarge.compare_exchange_weak(peak, live);) {
  }
  return block;
}

void give(void* block) noexcept {
  if (!block) return;
  const std::size_t usable = malloc_usable_size(block);
  if (usable >= largeBlock) liveLarge -= usable;
  std::free(block);
}

}  // namespace

// Every form but the aligned ones, which stay the library's, so that each block is freed by the
// allocator that made it.
void* operator new(std::size_t size) { return take(size); }
void* operator new[](std::size_t size) { return take(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return take(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept {
  return operator new(size, nothrow);
}
void operator delete(void* block) noexcept { give(block); }
void operator delete[](void* block) noexcept { give(block); }
void operator delete(void* block, std::size_t) noexcept { give(block); }
void operator delete[](void* block, std::size_t) noexcept { give(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { give(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { give(block); }

namespace zem {
namespace {

/// Large blocks are refused, for the life of the object, past `bytes` of them at once.
class LargeBlockBudget {
public:
  explicit LargeBlockBudget(std::size_t bytes) { budget = bytes; }
  ~LargeBlockBudget() { budget = std::numeric_limits<std::size_t>::max(); }
  LargeBlockBudget(const LargeBlockBudget&) = delete;
  LargeBlockBudget& operator=(const LargeBlockBudget&) = delete;
};

class StackShortage : public testing::Test {
protected:
  StackShortage() {
    std::filesystem::create_directory(folder);
    // RGB files of 512 x 512, 768 kB each, each in memory as a block of its own while it is read.
    constexpr int side = 512;
    for (int z = 0; z < 40; ++z) {
      std::string pixels(3 * side * side, '\0');
      for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<char>(i * 7 + z * 31);
      files.push_back(folder + concat("s", z < 10 ? "0" : "", z, ".ppm"));
      std::ofstream(files.back(), std::ios::binary) << "P6 " << side << " " << side << " 255\n"
                                                    << pixels;
    }
  }
  ~StackShortage() override { std::filesystem::remove_all(folder); }

  /// The stack's pixels, read under a budget of `bytes` more than are taken now; `took` is what
  /// the read took at most.
  std::vector<unsigned char> readUnder(std::size_t bytes) {
    std::optional<ZEMImage3D> image;
    {
      const std::size_t before = liveLarge;
      peakLarge = before;
      const LargeBlockBudget budget(before + bytes);
      image.emplace("stack", files, Coord3D{-1, -1, -1});
      took = peakLarge - before;
    }
    return bytesOf(*image);
  }

  std::size_t took = 0;

  const std::string folder = concat(testing::TempDir(), "zem-shortage-", getpid(), '/');
  std::vector<std::string> files;
};

TEST_F(StackShortage, AStackThatReadsOnOneThreadUnderABudgetReadsTheSameOnAll) {
  ASSERT_GT(loopArena().max_concurrency(), 2) << "the test needs several threads";
  // What reading the files in turn takes at most: the first file beside its pixels, then a file
  // at a time. That leaves room for about two files at once, where the other threads try more:
  // those that run short read again on half as many, down to one.
  std::vector<unsigned char> serial;
  {
    const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
    serial = readUnder(std::numeric_limits<std::size_t>::max() / 2);
  }
  const std::size_t needs = took;
  refusedLarge = 0;
  EXPECT_EQ(readUnder(needs), serial);
  EXPECT_GT(refusedLarge, 0) << "no thread ran short";

  // A byte less, and the first file cannot be read even alone.
  EXPECT_ERROR(readUnder(needs - 1), ErrResourceShortage,
               "Cannot read the image file " + files[0] +
                   ": memory ran short, even reading one file at a time: it needs its 0.7 MB in "
                   "memory and room to decode 512 x 512 pixels");
}

}  // namespace
}  // namespace zem
