// What a piece of code writes to zemcerr.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zem {

using Lines = std::vector<std::string>;

/// Without their headers.
template <class Action>
Lines debugLinesOf(Action action) {
  testing::internal::CaptureStderr();
  action();
  std::istringstream text(testing::internal::GetCapturedStderr());
  Lines lines;
  for (std::string line; std::getline(text, line);) {
    lines.push_back(line.substr(line.find(' ') + 1));
  }
  return lines;
}

}  // namespace zem
