#include "common/runtime/writefile.h"

#include <cerrno>
#include <climits>
#include <random>
#include <streambuf>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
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
    if (!S_ISREG(status.st_mode)) {
      openInPlace();
      return;
    }
    // A file that may not be written may not be replaced either.
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) fail(errno);
    replaced_ = status;
  } else if (errno != ENOENT) {
    fail(errno);
  }
  for (int attempt = 0; descriptor_ < 0; ++attempt) {
    temporary_ = temporaryName(target_);
    // The umask gives a new file its usual mode.
    descriptor_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // A file that may be written in a folder that may not is written where it stands.
    if (descriptor_ < 0 && replaced_ && (errno == EACCES || errno == EPERM)) {
      openInPlace();
      return;
    }
    if (descriptor_ < 0 && (errno != EEXIST || attempt == 100)) fail(errno);
  }
}

void ReplacementFile::openInPlace() {
  inPlace_ = true;
  temporary_ = target_;
  descriptor_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (descriptor_ < 0) fail(errno);
}

ReplacementFile::~ReplacementFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
  if (!committed_ && !inPlace_) ::unlink(temporary_.c_str());
}

void ReplacementFile::finish() {
  if (finished_) return;
  if (replaced_) {
    // The owner first, since changing it may clear the set-ID bits of the mode.
    if (replaced_->st_uid != ::geteuid() || replaced_->st_gid != ::getegid()) {
      [[maybe_unused]] const int ignored =
          ::fchown(descriptor_, replaced_->st_uid, replaced_->st_gid);  // only root may, mostly
    }
    if (::fchmod(descriptor_, replaced_->st_mode & 07777) != 0) fail(errno);
  }
  if (!inPlace_ && ::fsync(descriptor_) != 0) fail(errno);
  if (::close(std::exchange(descriptor_, -1)) != 0) fail(errno);
  finished_ = true;
}

void ReplacementFile::commit() {
  if (committed_) return;
  finish();
  if (!inPlace_ && ::rename(temporary_.c_str(), target_.c_str()) != 0) fail(errno);
  committed_ = true;
  // The new name lasts once the folder is on the disk too. The file is in place already.
  if (!inPlace_) {
    const int folder = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
  }
}

void ReplacementFile::fail(int error) const {
  if (error == 0) throw ErrUserError(concat("Cannot write the file ", given_));
  throw ErrUserError(
      concat("Cannot write the file ", given_, ": ", std::generic_category().message(error)));
}

void writeFile(const std::string& path, const std::function<void(std::ostream&)>& write,
               std::ios::openmode mode) {
  if (mode & std::ios::app) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    const auto failure = [&](int error) {
      return ErrUserError(
          concat("Cannot write the file ", path, ": ", std::generic_category().message(error)));
    };
    if (descriptor < 0) throw failure(errno);
    int error = 0;
    try {
      error = writeThrough(descriptor, write);
    } catch (...) {
      ::close(descriptor);
      throw;
    }
    if (::close(descriptor) != 0 && error == 0) error = errno;
    if (error) throw failure(error);
    return;
  }
  ReplacementFile file(path);
  if (const int error = writeThrough(file.descriptor(), write)) file.fail(error);
  file.commit();
}

}  // namespace zem
