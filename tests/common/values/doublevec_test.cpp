/*
 * Checks vector arithmetic, norms at the limits of the doubles, sorting, and saving to and loading
 * from text files. The file tests share a fixture that gives them a path and clears it away
 * afterwards. Failed operations are checked for their messages and, for length mismatches, for
 * leaving the vector untouched.
 */
#include "common/values/doublevec.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numeric>

#include <dlfcn.h>
#include <unistd.h>

#include "common/runtime/zemerror.h"
#include "support/expecterror.h"

namespace zem {
namespace {

TEST(DoubleVec, Arithmetic) {
  DoubleVec a{3, 4};
  EXPECT_EQ(a.norm(), 5);
  EXPECT_EQ(2 * a - a / 4 + a * 0.5, DoubleVec({6.75, 9}));
  EXPECT_EQ(axpy(2, a, a), DoubleVec({9, 12}));
  EXPECT_EQ(to_string(DoubleVec({-1, 1}) / 0), "-inf inf");
  EXPECT_EQ((DoubleVec() + DoubleVec()).norm(), 0);
}

TEST(DoubleVec, NormOfAnyFiniteVectorStaysWithinTheDoubles) {
  // (3, 4) x 2^k has the norm 5 x 2^k exactly, wherever that is a double.
  for (const int k : {-1074, -1060, -600, -540, -511, -20, 0, 20, 511, 540, 600, 1000, 1021}) {
    // Plain squares would fail at both ends: for k = 511 their sum is 25 x 2^1022, which
    // overflows, and for k = -540 both squares round to 0.
    const DoubleVec v{std::ldexp(3, k), std::ldexp(-4, k)};
    EXPECT_EQ(v.norm(), std::ldexp(5, k)) << "k = " << k;
  }
  constexpr double largest = std::numeric_limits<double>::max();
  constexpr double infinity = std::numeric_limits<double>::infinity();
  EXPECT_EQ(DoubleVec({largest}).norm(), largest);
  EXPECT_EQ(DoubleVec({largest, largest}).norm(), infinity);  // the true norm is no double
  EXPECT_EQ(DoubleVec({1, -infinity}).norm(), infinity);
  EXPECT_TRUE(std::isnan(DoubleVec({1e300, std::nan("")}).norm()));
  EXPECT_EQ(DoubleVec({0, -0.0}).norm(), 0);
  // A vector of ordinary size keeps the bits of the plain sum of squares.
  DoubleVec ordinary;
  for (int i = 1; i <= 1000; ++i) ordinary.push_back(std::sin(i) * std::pow(10, i % 40 - 20));
  // Exact equality is intended here: rescaling or reordering the sum could change the last bits.
  EXPECT_EQ(ordinary.norm(), std::sqrt(dot(ordinary, ordinary)));
  EXPECT_NEAR(DoubleVec({1e-170, 2e-170, 3e-170}).norm() / 1e-170, std::sqrt(14), 1e-15);
  EXPECT_NEAR(DoubleVec({1e170, 2e170, 3e170}).norm() / 1e170, std::sqrt(14), 1e-15);
}

TEST(DoubleVec, OneOperandSetsTheCount) {
  DoubleVec shorter{1, 2};
  const DoubleVec longer{10, 20, 30};
  // The added vector sets the count, so the third entry stays 30. In += below, the addend has 3
  // entries and the target only 2, which is refused.
  EXPECT_EQ(longer + shorter, DoubleVec({11, 22, 30}));
  // In a product the left operand sets the count: 1 x 10 + 2 x 20 = 50, and the 30 is not used.
  EXPECT_EQ(shorter * longer, 50);
  EXPECT_ERROR(shorter += longer, ErrProgrammingError, "Expected a vector of 3 entries, not 2.");
  EXPECT_THROW(dot(longer, shorter), ErrProgrammingError);
  EXPECT_THROW(shorter.unit(2), ErrBadIndex);
  EXPECT_EQ(shorter, DoubleVec({1, 2}));
}

TEST(DoubleVec, SumsDoNotDependOnTheNumberOfCores) {
  // A threaded BLAS would split the sums among its threads. Only the library links BLAS, so the
  // process is asked for the build that it loaded.
  void* const parallel = dlsym(RTLD_DEFAULT, "openblas_get_parallel");
  // This has to be an ASSERT, since the next statement calls through the pointer.
  ASSERT_NE(parallel, nullptr) << "The BLAS is not OpenBLAS, which the project links";
  EXPECT_EQ(reinterpret_cast<int (*)()>(parallel)(), 0) << "0 is serial, 1 threads, 2 OpenMP";
}

TEST(DoubleVec, SortsNaNsLast) {
  // NaN compares false with everything, so sorting by a plain less-than would break the ordering
  // that std::sort requires.
  EXPECT_EQ(to_string(DoubleVec({3, NAN, 2, NAN, -INFINITY, 1}).sorted()), "-inf 1 2 3 nan nan");
}

class VectorFile : public testing::Test {
protected:
  // Runs after a failed test too, and removing a file that was never written is no error.
  ~VectorFile() override { std::filesystem::remove(path); }
  // The process id keeps test processes running at the same time from sharing a file.
  const std::string path = concat(testing::TempDir(), "doublevec", getpid());
};

TEST_F(VectorFile, HasElevenEntriesOnItsFirstLine) {
  DoubleVec v(12);
  std::iota(v.begin(), v.end(), 1);
  v.push_back(0.1);
  v.save(path);
  EXPECT_EQ(to_string(std::ifstream(path).rdbuf()),
            "1 2 3 4 5 6 7 8 9 10 11\n 12 0.10000000000000000555\n");
}

TEST_F(VectorFile, ReadsBackEveryDouble) {
  const DoubleVec saved{1. / 3, -0.0, 5e-324, INFINITY, -INFINITY, NAN, -NAN, 1.7e308};
  saved.save(path);
  DoubleVec loaded;
  loaded.load(path);
  // Compared as text because NaN never equals itself and -0.0 equals 0.0, so comparing values
  // would fail on the one and miss a lost sign on the other.
  EXPECT_EQ(to_string(loaded), to_string(saved));
}

TEST_F(VectorFile, AppendsUpToTheFirstTextThatIsNoNumber) {
  // Every text yields just 1 and 2 after the existing 7. In "1+2" the sign starts a second number,
  // and the "inf" that begins "information" must not be read as infinity.
  for (const char* text : {"1 2 x 3", "+1\n\t2e0", "1+2", "1 2, 3", "1 2 information 3"}) {
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // it is loaded.
    std::ofstream(path) << text;
    DoubleVec v{7};
    v.load(path);
    EXPECT_EQ(v, DoubleVec({7, 1, 2})) << text;
  }
}

TEST_F(VectorFile, FailuresAreReported) {
  DoubleVec v{1};
  EXPECT_ERROR(v.load(path), ErrUserError,
               "Cannot read the file " + path + ": No such file or directory");
  EXPECT_THROW(v.load(testing::TempDir()), ErrUserError);
  EXPECT_ERROR(v.save(path + "/below"), ErrUserError,
               "Cannot write the file " + path + "/below: No such file or directory");
  // Written in place, as a device: a save may not put a file in its stead.
  if (std::filesystem::is_character_file("/dev/full")) {
    // The device opens normally and refuses the data only when it is written out, so a save that
    // checked just the opening would miss this.
    EXPECT_ERROR(v.save("/dev/full"), ErrUserError,
                 "Cannot write the file /dev/full: No space left on device");
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
  }
}

}  // namespace
}  // namespace zem
