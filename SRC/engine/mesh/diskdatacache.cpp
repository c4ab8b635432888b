#include "engine/mesh/diskdatacache.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

#include <pthread.h>
#include <unistd.h>

#include "common/runtime/cancellation.h"
#include "common/runtime/immortal.h"
#include "common/runtime/lock.h"
#include "common/runtime/scopeexit.h"

namespace zem {
namespace {

using Count = std::uint32_t;

std::atomic<int> nCaches = 0;

std::string systemMessage() { return std::generic_category().message(errno); }

/// The files of all disk caches that this process made. Those that are left when the process exits
/// are removed then. A child of fork starts with none: the files that it shares with its parent are
/// the parent's, which it reads still and never removes.
class CacheFiles {
public:
  static void add(const std::string& path) {
    const KeyHolder key(all().lock_);
    all().paths_.insert(path);
  }

  /// Returns whether the file is gone, even if it was before. If not, errno tells why.
  static bool remove(const std::string& path) {
    const KeyHolder key(all().lock_);
    if (!all().paths_.contains(path)) return true;
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return false;
    all().paths_.erase(path);
    return true;
  }

  CacheFiles() {
    std::atexit(cleanUpDDcaches);
    pthread_atfork(nullptr, nullptr, &forgetTheParents);
  }

private:
  static CacheFiles& all();

  static void cleanUpDDcaches() {
    const KeyHolder key(all().lock_);
    for (const std::string& path : all().paths_) unlink(path.c_str());
  }

  // The child has the one thread that forked, and, the fork having held the lock, a whole list.
  static void forgetTheParents() { all().paths_.clear(); }

  RecordLock lock_;
  std::set<std::string> paths_;
};

Immortal<CacheFiles> cacheFiles;

CacheFiles& CacheFiles::all() { return *cacheFiles; }

/// Absolute, so that the files are still found after a change of directory.
std::filesystem::path temporaryDirectory() {
  for (const char* variable : {"ZEMTMP", "TMPDIR", "TEMP", "TMP"}) {
    const char* const directory = std::getenv(variable);
    if (directory && access(directory, W_OK) == 0) return std::filesystem::absolute(directory);
  }
  for (const char* directory : {"/tmp", "/var/tmp", "/usr/tmp"}) {
    std::error_code ignored;
    if (std::filesystem::is_directory(directory, ignored) && access(directory, W_OK) == 0) {
      return directory;
    }
  }
  throw ErrResourceShortage("Unable to locate a writable temp directory! Try setting ZEMTMP.");
}

/// Writes the values and closes the descriptor. Returns whether they all got there.
bool writeValues(int descriptor, const DoubleVec& values) {
  std::FILE* const file = fdopen(descriptor, "wb");
  if (!file) {
    close(descriptor);
    return false;
  }
  const auto count = static_cast<Count>(values.size());
  const bool written =
      std::fwrite(&count, sizeof count, 1, file) == 1 &&
      (count == 0 || std::fwrite(values.data(), sizeof(double), count, file) == count);
  return std::fclose(file) == 0 && written;
}

/// Returns the path of a new, complete file, or throws and leaves none.
std::string writeNewFile(int cacheNumber, const DoubleVec& values) {
  const std::filesystem::path directory = temporaryDirectory();
  std::string path = directory / concat("zem2-cache", cacheNumber, "-XXXXXXX");
  const int descriptor = mkstemp(path.data());
  if (descriptor < 0) {
    throw ErrResourceShortage(
        concat("Cannot create a cache file in ", directory.string(), ": ", systemMessage()));
  }
  CacheFiles::add(path);
  if (!writeValues(descriptor, values)) {
    CacheFiles::remove(path);
    throw ErrProgrammingError("Error writing cache file!");
  }
  return path;
}

DoubleVec readValues(const std::string& path) {
  std::FILE* const file = std::fopen(path.c_str(), "rb");
  if (!file) throw ErrProgrammingError(systemMessage());
  const ScopeExit closeFile([file] { std::fclose(file); });

  Count count = 0;
  if (std::fread(&count, sizeof count, 1, file) != 1) {
    throw ErrProgrammingError("Can't read size of cache file!");
  }
  // Checked first, so that a damaged count asks for no memory.
  if (std::filesystem::file_size(path) < sizeof count + count * sizeof(double)) {
    throw ErrProgrammingError(concat("Unexpected EOF in file ", path));
  }
  DoubleVec values(count);
  if (count > 0 && std::fread(values.data(), sizeof(double), count, file) != count) {
    throw ErrProgrammingError(concat("Error reading file ", path));
  }
  return values;
}

}  // namespace

DiskDataCache::DiskDataCache() : number_(nCaches++) {}

DiskDataCache::~DiskDataCache() {
  for (const std::string& path : paths_) CacheFiles::remove(path);
}

void DiskDataCache::store(std::size_t slot, const DoubleVec& values) {
  const NoCancellation noCancellation;
  std::string path = writeNewFile(number_, values);
  if (slot == paths_.size()) return paths_.push_back(std::move(path));

  if (!CacheFiles::remove(paths_[slot])) {
    const std::string reason = systemMessage();
    CacheFiles::remove(path);
    throw ErrProgrammingError(reason);
  }
  paths_[slot] = std::move(path);
}

std::shared_ptr<DoubleVec> DiskDataCache::load(std::size_t slot) {
  const NoCancellation noCancellation;
  return std::make_shared<DoubleVec>(readValues(paths_[slot]));
}

void DiskDataCache::eraseLast() {
  if (!CacheFiles::remove(paths_.back())) throw ErrProgrammingError(systemMessage());
  paths_.pop_back();
}

}  // namespace zem
