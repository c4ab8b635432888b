/*
 * Checks the prefixes that the error stream and the debug file put before a line.
 */
#include <cstdio>
#include <fstream>
#include <thread>

#include "common/runtime/debugfile.h"
#include "common/runtime/zemcerr.h"
#include "common/runtime/zemerror.h"
#include "support/expecterror.h"

namespace zem {
namespace {

TEST(Zemcerr, EachLineOpensWithTheThreadAndTheIndentation) {
  testing::internal::CaptureStderr();
  // Neither the newline within the text nor the flush starts a new line for the stream, so the 1
  // gets no prefix; std::endl does.
  zemcerr << "a\n" << std::flush << 1 << std::endl;
  {
    const ZEMcerrIndent indent;
    zemcerr << "b" << std::endl;
  }
  std::jthread([] { zemcerr << "c" << std::endl; }).join();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "--*00*-- a\n1\n--*00*--   b\n--*-1*-- c\n");
}

TEST(DebugFile, OnlyTheStartOfALineTellsItsSource) {
  const std::string name = "debugfile.txt";
  openDebugFile_(name);
  writeDebugFile_("abc\n", "mesh", 12);
  writeDebugFile_("x", "f", 1);
  writeDebugFile_("y", "g", 2);
  closeDebugFile_();
  writeDebugFile_("lost", "h", 3);
  // "y" continues the line that "x" began, so g(2) is not written, and text sent after closing is
  // dropped.
  EXPECT_EQ(to_string(std::ifstream(name).rdbuf()), "mesh(12):\t abc\nf(1):\t xy");
  std::remove(name.c_str());
  EXPECT_ERROR(openDebugFile_("no/folder"), ErrUserError, "Cannot open the debug file no/folder");
}

}  // namespace
}  // namespace zem
