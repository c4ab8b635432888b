/*
 * Checks that a pointer written as text, an underscore, its hexadecimal digits and a class suffix,
 * reads back as the same address, and that malformed texts and other classes are refused.
 */
#include "common/python/pointerstring.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace zem {
namespace {

void* at(std::uintptr_t address) {
  return reinterpret_cast<void*>(address);  // NOLINT(performance-no-int-to-ptr)
}

TEST(PointerString, EveryDigitAndLengthReadsBackWhatWasWritten) {
  // Each of the 16 digits in each place, and addresses of 1 to 16 digits.
  for (int digit = 0; digit < 16; ++digit) {
    for (int place = 0; place < 16; ++place) {
      // The shift binds before the |, so place 2 and digit 5 give 0x105.
      const std::uintptr_t address = std::uintptr_t{1} << (4 * place) | digit;
      const std::string text = SWIG_MakePtr(at(address), "_Square_p");
      EXPECT_EQ(SWIG_GetPtr(text, "_Square_p"), at(address)) << text;
      EXPECT_EQ(SWIG_GetPtr(text, "_class_Square_p"), at(address)) << text;
    }
  }
  // Sixteen digits fill all 64 bits; the list of refused texts below has one of seventeen.
  EXPECT_EQ(SWIG_GetPtr("_ffffffffffffffff_Square_p", "_Square_p"), at(~std::uintptr_t{0}));
  EXPECT_EQ(SWIG_GetPtr("NULL", "_Square_p"), nullptr);
  EXPECT_EQ(SWIG_GetPtr("_0_Square_p", "_Square_p"), nullptr);
}

TEST(PointerString, RefusesOtherTextsAndOtherClasses) {
  for (const char* text : {"", "_", "_1f", "_1f_", "_1F_Square_p", "_1g_Square_p", "_1f_Circle_p",
                           "_1f_Squares_p", "_11111111111111111_Square_p", "null"}) {
    EXPECT_FALSE(SWIG_GetPtr(text, "_Square_p")) << text;
  }
}

}  // namespace
}  // namespace zem
