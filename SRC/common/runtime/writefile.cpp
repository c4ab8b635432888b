#include "common/runtime/writefile.h"

#include <cerrno>
#include <climits>
#include <random>
#include <streambuf>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zem {
namespace {

/// The folder part of a path, "." for a bare name.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

/// The path with its symbolic links followed to what they point at, which need not exist.
std::string followLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {  // as many as the system follows itself
    std::string target(PATH_MAX, '\0');
    const ssize_t size = ::readlink(path.c_str(), target.data(), target.size());
    if (size < 0 || std::cmp_greater_equal(size, target.size())) return path;
    target.resize(static_cast<std::size_t>(size));
    path = target.starts_with('/') ? target : concat(folderOf(path), '/', target);
  }
  return path;
}

/// A name for a temporary file beside `path`: hidden, with its suffix, which some writers go by.
std::string temporaryName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  const std::size_t dot = name.rfind('.');
  std::string suffix;
  if (dot != std::string::npos && dot > 0) {
    suffix = name.substr(dot);
    name.resize(dot);
  }
  name.resize(std::min<std::size_t>(name.size(), 160));  // leaves room under NAME_MAX
  if (suffix.size() > 32) suffix.clear();
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::string tag(6, '\0');
  for (char& c : tag) c = letters[random() % (sizeof letters - 1)];
  return concat(folderOf(path), "/.", name, '.', tag, suffix);
}

/// Calls make(name) with temporary names beside `path` until one is free, and returns that one.
/// make returns whether it made the file, and leaves the reason in errno if not; any reason but a
/// name that is taken ends the search, with an empty name.
template <class Make>
std::string freshName(const std::string& path, Make make) {
  for (int attempt = 0; attempt <= 100; ++attempt) {
    std::string name = temporaryName(path);
    if (make(name)) return name;
    if (errno != EEXIST) break;
  }
  return {};
}

/// Throws the error of a failure to write the file at `path`, whose reason is the errno `error`,
/// or none if it is 0.
[[noreturn]] void throwWriteFailure(const std::string& path, int error) {
  std::string message = concat("Cannot write the file ", path);
  if (error != 0) message += concat(": ", std::generic_category().message(error));
  // What the process or the system ran short of says nothing of the file.
  if (error == EMFILE || error == ENFILE || error == ENOMEM) throw ErrResourceShortage(message);
  throw ErrUserError(message);
}

/// Opens something that exists for writing without waiting for it: a pipe that nothing reads is
/// refused at once, and a device is not waited for. Writes wait for them as for a disk. Throws as
/// throwWriteFailure does.
int openWithoutWaiting(const std::string& path, int flags, const std::string& given) {
  const int descriptor = ::open(path.c_str(), flags | O_WRONLY | O_NONBLOCK | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    const int error = errno;
    struct stat status {};
    if (error == ENXIO && ::stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) {
      throw ErrUserError(concat("Cannot write the file ", given, ": nothing reads from it"));
    }
    throwWriteFailure(given, error);
  }
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  return descriptor;
}

/// A name of an open descriptor, which opens what it is open to even when that has no name, or
/// an empty one where /proc is not there.
std::string nameOfDescriptor(int descriptor) {
  std::string name = concat("/proc/self/fd/", descriptor);
  return ::access(name.c_str(), F_OK) == 0 ? name : std::string();
}

/// Whether the process has this capability, such as CAP_FOWNER, in its effective set.
bool capable(int capability) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  return (data[capability / 32].effective >> (capability % 32) & 1) != 0;
}

/// Whether renaming a new file over the regular file at `path` would lose what a plain write keeps
/// of it, or be refused: a file of other names too, a mount point, or, in a sticky folder, a file
/// that only its owner or the folder's may rename over.
bool mustWriteInPlace(const std::string& path, const struct stat& file) {
  if (file.st_nlink > 1) return true;
  struct statx extended {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS, &extended) == 0 &&
      (extended.stx_attributes_mask & extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
    return true;
  }
  struct stat folder {};
  if (::stat(folderOf(path).c_str(), &folder) != 0) return false;  // the new file will say why
  if (folder.st_dev != file.st_dev) return true;  // a mount point that statx cannot tell
  const uid_t user = ::geteuid();
  return (folder.st_mode & S_ISVTX) != 0 && file.st_uid != user && folder.st_uid != user &&
         !capable(CAP_FOWNER);
}

/// The stream buffer of a file descriptor, which keeps the system's reason for the first write that
/// failed.
class DescriptorBuffer : public std::streambuf {
public:
  explicit DescriptorBuffer(int descriptor) : descriptor_(descriptor), room_(1 << 16) {
    setp(room_.data(), room_.data() + room_.size());
  }
  int error() const { return error_; }

protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return drain() ? 0 : -1; }

private:
  bool drain() {
    if (error_) return false;
    for (const char* at = pbase(); at < pptr();) {
      const ssize_t written = ::write(descriptor_, at, static_cast<std::size_t>(pptr() - at));
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) {
        error_ = errno;
        return false;
      }
      at += written;
    }
    setp(room_.data(), room_.data() + room_.size());
    return true;
  }

  int descriptor_;
  int error_ = 0;
  std::vector<char> room_;
};

/// Writes to the descriptor through write(stream), and returns the errno of the first failure, or
/// 0 if there was none. A stream that fails without a system call is EIO.
int writeThrough(int descriptor, const std::function<void(std::ostream&)>& write) {
  DescriptorBuffer buffer(descriptor);
  std::ostream stream(&buffer);
  write(stream);
  stream.flush();
  if (buffer.error()) return buffer.error();
  return stream ? 0 : EIO;
}

}  // namespace

ReplacementFile::ReplacementFile(std::string path)
    : given_(std::move(path)), target_(followLinks(given_)) {
  struct stat status;
  if (::stat(target_.c_str(), &status) == 0) {
    if (S_ISREG(status.st_mode)) replaced_ = status;
    if (!replaced_ || mustWriteInPlace(target_, status)) {
      openInPlace();
      return;
    }
    // A file that may not be written may not be replaced either.
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) fail(errno);
  } else if (errno != ENOENT) {
    fail(errno);
  }
  // A new file has the usual mode under the umask from the start; a replacement is its owner's
  // alone until it is finished with the mode of the file that it replaces.
  const mode_t mode = replaced_ ? 0600 : 0666;
  if (!makeUnnamed(mode)) makeHidden(mode);
  if (!inPlace_ && replaced_ && !takesOverOwner()) {
    closeDescriptor();
    if (!unnamed_) ::unlink(temporary_.c_str());
    openInPlace();
  }
}

bool ReplacementFile::makeUnnamed(mode_t mode) {
  // Any failure, such as a file system that has no unnamed files, is left to a named one to tell.
  descriptor_ = ::open(folderOf(target_).c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, mode);
  if (descriptor_ < 0) return false;
  // Without /proc it could be neither written by name nor linked in.
  temporary_ = nameOfDescriptor(descriptor_);
  unnamed_ = !temporary_.empty();
  if (!unnamed_) closeDescriptor();
  return unnamed_;
}

void ReplacementFile::makeHidden(mode_t mode) {
  temporary_ = freshName(target_, [&](const std::string& name) {
    descriptor_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    return descriptor_ >= 0;
  });
  if (!temporary_.empty()) return;
  // A file that may be written in a folder that may not is written where it stands.
  if (replaced_ && (errno == EACCES || errno == EPERM)) {
    openInPlace();
    return;
  }
  fail(errno);
}

bool ReplacementFile::takesOverOwner() {
  struct stat made;
  if (::fstat(descriptor_, &made) != 0) return false;
  if (made.st_uid == replaced_->st_uid && made.st_gid == replaced_->st_gid) return true;
  // Only root may give a file away, and others may give their own only to a group of theirs.
  return ::fchown(descriptor_, replaced_->st_uid, replaced_->st_gid) == 0;
}

void ReplacementFile::openInPlace() {
  inPlace_ = true;
  descriptor_ = openWithoutWaiting(target_, O_TRUNC, given_);
  // A writer that opens it by name again finds this file, not one put in its place meanwhile.
  temporary_ = nameOfDescriptor(descriptor_);
  if (temporary_.empty()) temporary_ = target_;
}

void ReplacementFile::closeDescriptor() {
  if (descriptor_ >= 0) ::close(std::exchange(descriptor_, -1));
}

ReplacementFile::~ReplacementFile() {
  closeDescriptor();
  if (!committed_ && !inPlace_ && !unnamed_) ::unlink(temporary_.c_str());
}

void ReplacementFile::finish() {
  if (finished_) return;
  // Its owner and group were given when it was made, and changing them again would clear the
  // set-ID bits of the mode.
  if (!inPlace_ && replaced_ && ::fchmod(descriptor_, replaced_->st_mode & 07777) != 0) {
    fail(errno);
  }
  // A pipe or a device has nothing to flush.
  if ((replaced_ || !inPlace_) && ::fsync(descriptor_) != 0) fail(errno);
  if (!unnamed_ && ::close(std::exchange(descriptor_, -1)) != 0) fail(errno);
  finished_ = true;
}

void ReplacementFile::park() {
  if (!unnamed_) return;
  finish();
  const std::string name = freshName(target_, [&](const std::string& name) {
    return ::linkat(AT_FDCWD, temporary_.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  });
  if (name.empty()) fail(errno);
  temporary_ = name;
  unnamed_ = false;
  closeDescriptor();
}

void ReplacementFile::commit() {
  if (committed_) return;
  finish();
  if (inPlace_) {
    committed_ = true;
    return;
  }
  // A file is given a name only by a new link, which cannot take the place of another file.
  park();
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail(errno);
  committed_ = true;
  // The new name lasts once the folder is on the disk too. The file is in place already.
  const int folder = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

void ReplacementFile::fail(int error) const { throwWriteFailure(given_, error); }

void ReplacementFile::failAsReopened(int error) const {
  // Neither a pipe nor a device is waited for, nor is anything of the file changed.
  const int reopened = ::open(temporary_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (reopened < 0) fail(errno);
  ::close(reopened);
  fail(error);
}

void writeFile(const std::string& path, const std::function<void(std::ostream&)>& write,
               std::ios::openmode mode) {
  if (mode & std::ios::app) {
    const int descriptor = openWithoutWaiting(path, O_CREAT | O_APPEND, path);
    int error = 0;
    try {
      error = writeThrough(descriptor, write);
    } catch (...) {
      ::close(descriptor);
      throw;
    }
    if (::close(descriptor) != 0 && error == 0) error = errno;
    if (error) throwWriteFailure(path, error);
    return;
  }
  ReplacementFile file(path);
  if (const int error = writeThrough(file.descriptor(), write)) file.fail(error);
  file.commit();
}

}  // namespace zem
