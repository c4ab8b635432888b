/*
 * Runs the GoogleTest suite in a process with Python already started.
 */
#include <gtest/gtest.h>

#include "support/embeddedpython.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  zem::startPython();
  return RUN_ALL_TESTS();
}
