#pragma once

#include <gtest/gtest.h>

/// Expects the statement to throw that class of error with that summary.
#define EXPECT_ERROR(statement, ErrorClass, message)       \
  EXPECT_THROW(                                            \
      try { statement; } catch (const ErrorClass& error) { \
        EXPECT_EQ(error.summary(), message);               \
        throw;                                             \
      },                                                   \
      ErrorClass)
