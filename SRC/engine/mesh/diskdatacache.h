// A time history in temporary files.
#pragma once

#include "engine/mesh/meshdatacache.h"

namespace zem {

/// Each time has a file of its own: the number of values as an unsigned 32-bit integer, then the
/// values as doubles, all in native byte order. The files go to the first writable directory that
/// ZEMTMP, TMPDIR, TEMP or TMP names, or else to /tmp, /var/tmp or /usr/tmp. They are removed with
/// the cache, or when the process exits.
///
/// A file that cannot be created throws ErrResourceShortage; one that cannot be written, read or
/// removed throws ErrProgrammingError.
class DiskDataCache final : public MeshDataCache {
public:
  DiskDataCache();
  ~DiskDataCache() override;

private:
  void store(std::size_t slot, const DoubleVec& values) override;
  std::shared_ptr<DoubleVec> load(std::size_t slot) override;
  void eraseLast() override;
  std::string wrongSizeMessage(std::size_t, std::size_t) const override {
    return "Attempt to set wrong number of values";
  }

  int number_;
  std::vector<std::string> paths_;
};

}  // namespace zem
