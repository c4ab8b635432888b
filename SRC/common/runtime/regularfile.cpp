#include "common/runtime/regularfile.h"

#include <cerrno>
#include <cstdint>
#include <new>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/runtime/scopeexit.h"
#include "common/runtime/zemerror.h"

namespace zem {

void readRegularFile(const std::string& path, std::string& bytes) {
  // Not blocking, since opening a pipe waits for a writer; fstat then tells what was opened.
  const auto failure = [&] {
    const std::string reason = std::system_category().message(errno);
    // What the process or the system ran short of says nothing of the file.
    if (errno == EMFILE || errno == ENFILE || errno == ENOMEM) {
      throw ErrResourceShortage(concat("Cannot open the file ", path, ": ", reason));
    }
    return UnreadableFile(reason);
  };
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) throw failure();
  const ScopeExit close([&] { ::close(descriptor); });
  struct stat status {};
  if (fstat(descriptor, &status) != 0) throw failure();
  if (!S_ISREG(status.st_mode)) throw UnreadableFile("it is not a regular file");
  // One byte more than its size, to see its end, or that it has grown.
  if (static_cast<std::uint64_t>(status.st_size) >= bytes.max_size()) {
    throw UnreadableFile("it is too large");
  }
  bytes.resize(static_cast<std::size_t>(status.st_size) + 1);
  std::size_t size = 0;
  for (;;) {
    if (size == bytes.size()) bytes.resize(2 * size);
    const ssize_t count = read(descriptor, bytes.data() + size, bytes.size() - size);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) throw failure();
    if (count == 0) break;
    size += count;
  }
  bytes.resize(size);
}

}  // namespace zem
