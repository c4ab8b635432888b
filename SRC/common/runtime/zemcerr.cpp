#include "common/runtime/zemcerr.h"

#include <iomanip>

#include "common/runtime/threadstate.h"

namespace zem {

constinit ZEMcerr zemcerr;

ZEMcerr& ZEMcerr::operator<<(std::ostream& (*manipulator)(std::ostream&)) {
  const NoCancellation noCancellation;
  std::cerr << manipulator;
  // std::endl is known by what it writes, since its address may differ between libraries.
  if (concat(manipulator) == "\n") atLineStart_ = true;
  return *this;
}

void ZEMcerr::printHeader() const {
  const NoCancellation noCancellation;
  std::cerr << concat("--*", std::setfill('0'), std::setw(2), findThreadNumber(), "*-- ",
                      std::string(indentation_, ' '));
}

}  // namespace zem
