#include "common/runtime/writefile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <streambuf>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace zem {
namespace {

/// The folder part of a path, "." for a bare name.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

/// Whether the two are one file.
bool sameInode(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

/// The name of the file open as `opened`, which the kernel reached from `path` through its final
/// links, or "" if those links lead elsewhere now, or to no path, as a descriptor's link in /proc
/// to a pipe ("pipe:[...]") or a removed file ("... (deleted)") does. Sets `throughDescriptor`
/// when one of them is a descriptor's, as /dev/stdout leads to one. Each step is the kernel's, and
/// the name found is the opened file's when it is looked at, so that it is never a file that the
/// kernel would not have opened.
std::string nameOfOpened(std::string path, const struct stat& opened, bool& throughDescriptor) {
  for (int hops = 0; hops < 40; ++hops) {  // as many as the system follows itself
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return {};
    if (!S_ISLNK(status.st_mode)) return sameInode(status, opened) ? path : std::string();
    // A link of /proc that leads to a file is a descriptor's, whatever path reached its folder,
    // as /dev/fd/1 does.
    if (struct statfs system{};
        ::statfs(folderOf(path).c_str(), &system) == 0 && system.f_type == PROC_SUPER_MAGIC) {
      throughDescriptor = true;
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t size = ::readlink(path.c_str(), target.data(), target.size());
    if (size < 0 || std::cmp_greater_equal(size, target.size())) return {};
    target.resize(static_cast<std::size_t>(size));
    path = target.starts_with('/') ? target : concat(folderOf(path), '/', target);
  }
  return {};
}

/// The name part of a path and its suffix ("" or from the last dot), the name cut to leave room
/// under NAME_MAX for what a hidden name adds to it.
std::pair<std::string, std::string> stemAndSuffix(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  const std::size_t dot = name.rfind('.');
  std::string suffix;
  if (dot != std::string::npos && dot > 0) {
    suffix = name.substr(dot);
    name.resize(dot);
  }
  name.resize(std::min<std::size_t>(name.size(), 160));
  if (suffix.size() > 32) suffix.clear();
  return {name, suffix};
}

constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// The endings of the hidden files that a killed save may leave, which a later one removes: every
// name under which a save's bytes stand has one of them.
constexpr std::string_view newEnding = ".new", parkedEnding = ".parked", scratchEnding = ".scratch";
constexpr std::string_view endings[] = {newEnding, scratchEnding, parkedEnding};
/// The ending of a folder of the saver's own in the temporary folder, mode 0700, that holds a
/// scratch file where another user's files hold every scratch name.
constexpr std::string_view privateEnding = ".private";
/// The name of the scratch file in such a folder.
constexpr char privateScratch[] = "scratch";
constexpr std::size_t checkLength = 6;

/// The letters that end the name of a file that a later save may remove, before its ending: a
/// hash of the rest of the name and of the whole name of the file that it is for, which a name
/// that a user gives has only by a chance of one in 36^6. They tell such a file from a user's of a
/// like name, and give files whose names differ only in their suffixes (slice.0, slice.1), or
/// past what a hidden name keeps of them, slots of their own.
std::string checkOf(std::string_view file, std::string_view body, std::string_view ending) {
  std::uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a, then a finaliser that mixes every bit
  // No name holds a slash, so no two files give one text.
  for (const std::string_view part :
       {std::string_view("zem3d"), file, std::string_view("/"), body, ending}) {
    for (const char c : part) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  }
  hash = (hash ^ hash >> 30) * 0xbf58476d1ce4e5b9u;
  hash = (hash ^ hash >> 27) * 0x94d049bb133111ebu;
  hash ^= hash >> 31;
  std::string check(checkLength, '\0');
  for (char& c : check) {
    c = letters[hash % (sizeof letters - 1)];
    hash /= sizeof letters - 1;
  }
  return check;
}

/// How many hidden names of each ending a save of a file may give its files, which every later
/// save of that file looks up: two saves of one file at once each take one, the first that is
/// free. A save that finds them all held takes one after them, up to the last, which later saves
/// look for only while the slots before are taken.
constexpr int sweptSlots = 2, lastSlot = 100;

/// The hidden name in a slot beside the file of this name, ".NAME.SLOT.CHECKending", which a later
/// save of the file looks up by name: NAME is the file's name without its suffix. Made without a
/// stream, as every save makes a few.
std::string slotName(const std::string& name, int slot, std::string_view ending) {
  std::string body = ".";
  body += stemAndSuffix(name).first;
  body += '.';
  body += std::to_string(slot);
  const std::string check = checkOf(name, body, ending);
  body += '.';
  body += check;
  body += ending;
  return body;
}

/// Calls make(name) with the names of the slots beside the file of this name, in turn, until one
/// makes it, and returns that name. make returns whether it made the file, and leaves the reason
/// in errno if not; any reason but a name that is taken ends the search, with an empty name.
template <class Make>
std::string freshName(const std::string& name, std::string_view ending, Make make) {
  for (int slot = 0; slot <= lastSlot; ++slot) {
    std::string fresh = slotName(name, slot, ending);
    if (make(fresh)) return fresh;
    if (errno != EEXIST) break;
  }
  return {};
}

/// Whether one of the slots of this ending beside the file of this name in the folder is free, or
/// it cannot be told: another user may take them all, as one may in a folder where all may write.
bool slotIsFree(int folder, const std::string& name, std::string_view ending) {
  for (int slot = 0; slot <= lastSlot; ++slot) {
    struct stat named {};
    if (::fstatat(folder, slotName(name, slot, ending).c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
      return true;
  }
  return false;
}

/// Locks what is open as `descriptor`, just made under this name in the folder, and tells whether
/// the name still names it: a sweep that took it before it was locked removed that name. Where
/// nothing can be locked, no sweep can take it either, and it keeps its name.
bool lockedUnderName(int folder, const std::string& name, int descriptor) {
  if (::flock(descriptor, LOCK_EX) != 0) return true;
  struct stat held {
  }, named{};
  return ::fstat(descriptor, &held) == 0 &&
         ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         sameInode(held, named);
}

/// Makes a file in the folder under a fresh name beside the file of this name, a name that a sweep
/// takes for a killed save's, opened with `flags` (O_WRONLY or O_RDWR), and locks it, so that no
/// sweep takes it while it is held. A sweep takes only a file whose lock it holds: one that took
/// this file before it was locked leaves it without that name, and another is made. Calls
/// made(name) with the first name, if it is given, before that is locked. Returns the descriptor,
/// and the name in `made`, or -1 with the reason in errno.
int makeLocked(int folder, const std::string& name, std::string_view ending, std::string& fresh,
               int flags, mode_t mode, const std::function<void(const std::string&)>& made = {}) {
  for (int attempt = 0; attempt <= 100; ++attempt) {
    int descriptor = -1;
    fresh = freshName(name, ending, [&](const std::string& fresh) {
      descriptor = ::openat(folder, fresh.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      return descriptor >= 0;
    });
    if (fresh.empty()) return -1;
    if (made && attempt == 0) made(fresh);
    if (lockedUnderName(folder, fresh, descriptor)) return descriptor;
    ::close(descriptor);
  }
  fresh.clear();
  errno = 0;
  return -1;
}

/// The name part of a path: what follows its last slash.
std::string nameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// Opens a folder so that every later step works in it, whatever its path names later: to read,
/// which locks and flushes need, or, where the saver may not list it, only to work in it.
int openFolderAt(int at, const char* folder) {
  constexpr int flags = O_DIRECTORY | O_CLOEXEC;
  const int descriptor = ::openat(at, folder, O_RDONLY | flags);
  if (descriptor >= 0 || errno != EACCES) return descriptor;
  return ::openat(at, folder, O_PATH | flags);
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

/// Whether the process has this capability, such as CAP_FOWNER, in its effective set.
bool capable(int capability) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  return (data[capability / 32].effective >> (capability % 32) & 1) != 0;
}

constexpr char aclAttribute[] = "system.posix_acl_access";
constexpr char capabilityAttribute[] = "security.capability";
/// The mark of a save's new file that it gave to another user, as root gives a replacement the
/// owner of the file that it replaces, for as long as the file has a hidden name: the sweep of a
/// process that may read it takes the file as its own, whoever owns it. Only a process of
/// CAP_SYS_ADMIN may set or see an attribute of this namespace, so no user can give it to a file.
constexpr char givenAwayMark[] = "trusted.zem3d.given";

/// Whether the process is in this group.
bool inGroup(gid_t group) {
  if (group == ::getegid()) return true;
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
  return std::ranges::find(groups.begin(), groups.begin() + std::max(count, 0), group) !=
         groups.begin() + std::max(count, 0);
}

/// The mode that a plain write by this process leaves to a file of this status: without
/// CAP_FSETID, the kernel drops the set-user-ID bit, and the set-group-ID bit of a file that is
/// group-executable or of a group that the writer is not in.
mode_t modeAfterAPlainWrite(const struct stat& file) {
  mode_t mode = file.st_mode & 07777;
  if ((mode & (S_ISUID | S_ISGID)) == 0 || capable(CAP_FSETID)) return mode;
  mode &= ~S_ISUID;
  if ((mode & S_IXGRP) != 0 || !inGroup(file.st_gid)) mode &= ~S_ISGID;
  return mode;
}

/// Calls get(room) with room of a growing size until what it fills fits, as the system's calls for
/// lists and values of attributes need, and returns what it filled, or nothing with the reason in
/// errno.
template <class Get>
std::optional<std::string> whole(Get get) {
  std::string room;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t needed = get(nullptr, 0);
    if (needed < 0) return std::nullopt;
    room.resize(static_cast<std::size_t>(needed));
    const ssize_t size = get(room.data(), room.size());
    if (size >= 0) {
      room.resize(static_cast<std::size_t>(size));
      return room;
    }
    if (errno != ERANGE) return std::nullopt;  // else it grew meanwhile
  }
  return std::nullopt;
}

using Attributes = std::vector<std::pair<std::string, std::string>>;

/// The extended attributes of the open file, its ACL among them, or nothing if some cannot be read,
/// as those of a file that may be written but not read.
std::optional<Attributes> attributesOf(int descriptor) {
  const auto names =
      whole([&](char* room, std::size_t size) { return ::flistxattr(descriptor, room, size); });
  if (!names) {
    if (errno == ENOTSUP) return Attributes();  // a file system without them
    return std::nullopt;
  }
  Attributes found;
  for (std::size_t at = 0; at < names->size();) {
    std::string name(names->c_str() + at);
    at += name.size() + 1;
    auto value = whole([&](char* room, std::size_t size) {
      return ::fgetxattr(descriptor, name.c_str(), room, size);
    });
    if (!value && errno == ENODATA) continue;   // removed meanwhile
    if (name == capabilityAttribute) continue;  // every write drops it, even root's
    if (name == givenAwayMark) continue;        // left by a save killed once its file was in place
    if (!value) return std::nullopt;
    found.emplace_back(std::move(name), std::move(*value));
  }
  return found;
}

/// Whether the open file has this attribute with this value already, as a new one may have the
/// security label of the old.
bool hasAttribute(int descriptor, const std::string& name, const std::string& value) {
  const auto held = whole([&](char* room, std::size_t size) {
    return ::fgetxattr(descriptor, name.c_str(), room, size);
  });
  return held && *held == value;
}

/// Whether /proc names the descriptors of this process, which is how a file that has no name is
/// opened by name and linked in.
bool procIsHere() { return ::access("/proc/self/fd", X_OK) == 0; }

/// Whether renaming a new file over the regular file of this name in the folder would lose what a
/// plain write keeps of it, or be refused: a file of other names too, or of none, a mount point,
/// or, in a sticky folder, a file that only its owner or the folder's may rename over.
bool mustWriteInPlace(int folder, const std::string& name, const struct stat& file) {
  if (file.st_nlink != 1) return true;  // a removed file, open elsewhere, has none
  struct statx extended {};
  if (::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &extended) == 0 &&
      (extended.stx_attributes_mask & extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
    return true;
  }
  struct stat status {};
  if (::fstat(folder, &status) != 0) return false;  // the new file will say why
  if (status.st_dev != file.st_dev) return true;    // a mount point that statx cannot tell
  const uid_t user = ::geteuid();
  return (status.st_mode & S_ISVTX) != 0 && file.st_uid != user && status.st_uid != user &&
         !capable(CAP_FOWNER);
}

/// Whether the folder open as `folder` takes new names but refuses to rename or remove any
/// (chattr +a), as a plain write in it works.
bool appendOnly(int folder) {
  int flags = 0;
  return ::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
}

/// Cuts a regular file open as `descriptor` to nothing, as a plain write's open does; anything else
/// is left. Returns the errno of a failure, or 0.
int cutToNothing(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return errno;
  return S_ISREG(status.st_mode) && ::ftruncate(descriptor, 0) != 0 ? errno : 0;
}

/// The stream buffer of a file descriptor, which keeps the system's reason for the first write that
/// failed. With `cutFirst`, a regular file is cut to nothing just before the first byte is written
/// to it, so that a writer that fails before that leaves the file as it was.
class DescriptorBuffer : public std::streambuf {
public:
  DescriptorBuffer(int descriptor, bool cutFirst)
      : descriptor_(descriptor), cutFirst_(cutFirst), room_(1 << 16) {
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
    if (cutFirst_ && pptr() > pbase()) {
      cutFirst_ = false;
      if ((error_ = cutToNothing(descriptor_)) != 0) return false;
    }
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
  bool cutFirst_;
  int error_ = 0;
  std::vector<char> room_;
};

/// Writes to the descriptor through write(stream), and returns the errno of the first failure, or
/// 0 if there was none. A stream that fails without a system call is EIO. With `cutFirst`, as
/// DescriptorBuffer.
int writeThrough(int descriptor, const std::function<void(std::ostream&)>& write, bool cutFirst) {
  DescriptorBuffer buffer(descriptor, cutFirst);
  std::ostream stream(&buffer);
  write(stream);
  stream.flush();
  if (buffer.error()) return buffer.error();
  return stream ? 0 : EIO;
}

/// The byte of a folder that a save that parks a file under this name locks, shared, for as long
/// as the file is parked, where the file has no descriptor to lock: a sweep takes such a file only
/// while no one holds that byte. Past the sizes of folders, and well spread.
off_t lockedByteOf(const std::string& name) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  return static_cast<off_t>((hash ^ hash >> 29) >> 2 | std::uint64_t(1) << 40);
}

/// Locks the byte of this name in the folder open as `folder` (shared), or unlocks it.
bool lockByte(int folder, const std::string& name, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = lockedByteOf(name);
  lock.l_len = 1;
  return ::fcntl(folder, F_OFD_SETLK, &lock) == 0;
}

/// Whether a save holds the byte of this name in the folder, or it cannot be told.
bool byteIsHeld(int folder, const std::string& name) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = lockedByteOf(name);
  lock.l_len = 1;
  return ::fcntl(folder, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
}

/// Whether a file of this status may be one that a save of this process's user made and left: a
/// regular file with one name of that user, or of another for a process that may see the mark of
/// a file that a save gave away.
bool mayBeOwnLeftover(const struct stat& file) {
  return S_ISREG(file.st_mode) && file.st_nlink == 1 &&
         (file.st_uid == ::geteuid() || capable(CAP_SYS_ADMIN));
}

#ifndef SYS_getxattrat
#define SYS_getxattrat 464  // one number on every architecture; ENOSYS before Linux 6.13
#endif

/// What getxattrat() is given for the value that it reads.
struct AttributeRoom {
  std::uint64_t value;
  std::uint32_t size;
  std::uint32_t flags;
};

/// Whether the file open as `path`, a descriptor of O_PATH, of this name in the folder, bears the
/// mark of a file that a save gave away, read without opening the file itself: through /proc, or
/// by its name where there is none; nothing if that cannot be told so.
std::optional<bool> bearsMark(int folder, const std::string& name, int path) {
  if (procIsHere())
    return ::getxattr(concat("/proc/self/fd/", path).c_str(), givenAwayMark, nullptr, 0) >= 0;
  AttributeRoom room{};
  if (::syscall(SYS_getxattrat, folder, name.c_str(), AT_SYMLINK_NOFOLLOW, givenAwayMark, &room,
                sizeof room) >= 0) {
    return true;
  }
  if (errno == ENOSYS) return std::nullopt;
  return false;
}

/// Opens the file of the folder by this name, of the status `named`, if it may be a leftover of a
/// save of this user, and takes its lock, which the save that made it held while it went on; -1
/// if it is not, or is held. A file of another user is one only if it bears that mark, which is
/// read before the file is opened, so that no other file of another user's is ever opened. A
/// link, a pipe, a device or a folder is never opened.
int lockLeftover(int folder, const std::string& name, const struct stat& named) {
  if (!mayBeOwnLeftover(named)) return -1;
  const bool others = named.st_uid != ::geteuid();
  // A file that its owner may write but not read, as a save gives the mode of the file that it
  // replaces before it renames it, is opened to write.
  constexpr int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const auto openAt = [](int at, const char* path, int extra) {
    int file = -1;
    // Only the owner, or a process that may act as one, keeps the access time so.
    for (const int kept : {extra, extra & ~O_NOATIME}) {
      file = ::openat(at, path, O_RDONLY | flags | kept);
      if (file < 0 && errno == EACCES) file = ::openat(at, path, O_WRONLY | flags | kept);
      if (file >= 0 || errno != EPERM || (kept & O_NOATIME) == 0) break;
    }
    return file;
  };
  int file = -1;
  if (others) {
    // Looked at through a descriptor that opens nothing, and opened again through /proc, where it
    // is, as the very file that bore the mark. Where neither the mark nor /proc can be had
    // without an open, as on a kernel before 6.13 without /proc, it is opened by name, without
    // touching its access time.
    const int path = ::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (path < 0) return -1;
    struct stat held {};
    const std::optional<bool> marked =
        ::fstat(path, &held) == 0 && sameInode(held, named) ? bearsMark(folder, name, path) : false;
    if (marked == std::optional<bool>(false)) {
      ::close(path);
      return -1;
    }
    if (marked) {
      file = openAt(AT_FDCWD, concat("/proc/self/fd/", path).c_str(), 0);
      // Without /proc, where the mark was read by its name.
      if (file < 0 && errno == ENOENT) file = openAt(folder, name.c_str(), O_NOFOLLOW);
    } else {
      file = openAt(folder, name.c_str(), O_NOFOLLOW | O_NOATIME);
    }
    ::close(path);
  } else {
    file = openAt(folder, name.c_str(), O_NOFOLLOW);
  }
  if (file < 0) return -1;
  // The name may have been given to another file meanwhile.
  struct stat opened {};
  if (::fstat(file, &opened) != 0 || !sameInode(opened, named) || !mayBeOwnLeftover(opened) ||
      (opened.st_uid != ::geteuid() && ::fgetxattr(file, givenAwayMark, nullptr, 0) < 0) ||
      ::flock(file, LOCK_EX | LOCK_NB) != 0) {
    ::close(file);
    return -1;
  }
  return file;
}

/// Removes the name from the folder if it still names the file open and locked as `file`, and
/// closes that.
void removeLocked(int folder, const std::string& name, int file) {
  struct stat named {
  }, held{};
  if (::fstat(file, &held) == 0 &&
      ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameInode(named, held)) {
    ::unlinkat(folder, name.c_str(), 0);
  }
  ::close(file);
}

/// Removes from the folder open as `folder` what killed saves of the file of this name left there:
/// the files in the slots of its new, scratch and parked files that nothing holds. A parked file
/// is held by its byte of the folder, which is looked at once the file is open and locked, as
/// the byte is taken before the name is given. Past the slots that every sweep looks up, it goes
/// on while the slot before is taken, as saves that found those held took the next ones: their
/// leftovers would stay, and push the slots of later saves ever further, until none was free.
void sweepLeftovers(int folder, const std::string& name) {
  for (const std::string_view ending : endings) {
    bool taken = true;
    for (int slot = 0; slot <= lastSlot && (slot < sweptSlots || taken); ++slot) {
      const std::string leftover = slotName(name, slot, ending);
      struct stat named {};
      taken = ::fstatat(folder, leftover.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0;
      if (!taken) continue;
      const int file = lockLeftover(folder, leftover, named);
      if (file < 0) continue;
      if (ending == parkedEnding && byteIsHeld(folder, leftover)) {
        ::close(file);
      } else {
        removeLocked(folder, leftover, file);
      }
    }
  }
}

/// The temporary folder, where scratch files by name go where their target's folder cannot hold
/// them.
std::string temporaryFolder() {
  const char* const temporary = std::getenv("TMPDIR");
  return temporary && *temporary ? temporary : "/tmp";
}

/// Whether the folder of this status, by a slot name of the private ending, may be one that a save
/// of this process's user made and left: a folder of that user's, mode 0700, of no one else's.
bool mayBeOwnPrivateFolder(const struct stat& folder) {
  return S_ISDIR(folder.st_mode) && folder.st_uid == ::geteuid() &&
         (folder.st_mode & 07777) == 0700;
}

/// Removes from the folder open as `parent` the private folders that killed saves of the file of
/// this name left there, with the scratch file in each: those of this user that no save holds,
/// by the lock that a save takes on its folder before it makes the file in it. It goes on past
/// the slots that every sweep looks up as sweepLeftovers() does.
void sweepPrivateFolders(int parent, const std::string& name) {
  bool taken = true;
  for (int slot = 0; slot <= lastSlot && (slot < sweptSlots || taken); ++slot) {
    const std::string leftover = slotName(name, slot, privateEnding);
    struct stat named {};
    taken = ::fstatat(parent, leftover.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0;
    if (!taken || !mayBeOwnPrivateFolder(named)) continue;
    const int folder =
        ::openat(parent, leftover.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) continue;
    struct stat held {};
    if (::fstat(folder, &held) == 0 && sameInode(held, named) && mayBeOwnPrivateFolder(held) &&
        ::flock(folder, LOCK_EX | LOCK_NB) == 0) {
      // Only this user, or root, can have put anything in it, and only a save its scratch file.
      ::unlinkat(folder, privateScratch, 0);
      if (::fstatat(parent, leftover.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
          sameInode(named, held)) {
        ::unlinkat(parent, leftover.c_str(), AT_REMOVEDIR);
      }
    }
    ::close(folder);
  }
}

/// Makes a folder in the folder open as `parent`, mode 0700, under a slot name of the private
/// ending beside the file of this name, which the next save of that file looks up, opens it and
/// locks it, so that no sweep takes it while it is held: a sweep that took it before it was
/// locked leaves it without that name, and another is made. Returns the descriptor, and the name
/// in `made`, or -1 with the reason in errno, EEXIST where other users' entries hold every name.
int makeLockedFolder(int parent, const std::string& name, std::string& made) {
  for (int attempt = 0; attempt <= 100; ++attempt) {
    made = freshName(name, privateEnding, [&](const std::string& fresh) {
      return ::mkdirat(parent, fresh.c_str(), 0700) == 0;
    });
    if (made.empty()) return -1;
    const int folder =
        ::openat(parent, made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
      const int error = errno;
      ::unlinkat(parent, made.c_str(), AT_REMOVEDIR);
      made.clear();
      errno = error;
      return -1;
    }
    if (lockedUnderName(parent, made, folder)) return folder;
    ::close(folder);
  }
  made.clear();
  errno = 0;
  return -1;
}

}  // namespace

ReplacementFile::ReplacementFile(std::string path) : given_(std::move(path)) {
  // A failure leaves nothing open, and nothing made, as the destructor leaves it.
  try {
    open();
  } catch (...) {
    release();
    throw;
  }
}

void ReplacementFile::open() {
  // A name that was free when it was looked up may name a file once its folder is open: the path
  // of a folder swapped for a link to another meanwhile leads to a folder where it does. That file
  // is then saved as one that was there, and nothing that a new file would replace.
  for (int attempt = 0;; ++attempt) {
    struct stat named {};
    if (::lstat(given_.c_str(), &named) == 0) {
      openWhatIsThere(S_ISLNK(named.st_mode) && ::access(given_.c_str(), F_OK) != 0);
      if (inPlace_) return;
      break;
    }
    if (errno != ENOENT) fail(errno);
    name_ = nameOf(given_);
    if (!openFolder(folderOf(given_))) fail(errno);
    if (::fstatat(folder_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) break;
    ::close(std::exchange(folder_, -1));
    if (attempt == 100) fail(EAGAIN);  // a folder swapped back and forth without end
  }
  // An append-only folder takes the new file under its own name, and keeps every other.
  if (!replaced_) appendOnly_ = appendOnly(folder_);
  // What killed saves of the file left goes before this save adds its own.
  if (!appendOnly_) sweepLeftovers(folder_, name_);
  // Where another user holds every hidden name that the new file could be given, the file is
  // written as a plain write writes it.
  if (!appendOnly_ && !slotIsFree(folder_, name_, newEnding)) {
    if (replaced_) {
      openInPlace();
    } else {
      makeInPlace();
    }
    return;
  }
  // A new file has the usual mode under the umask from the start; a replacement is its owner's
  // alone until it is finished with the mode of the file that it replaces.
  const mode_t mode = replaced_ ? 0600 : 0666;
  if (!makeUnnamed(mode)) {
    if (appendOnly_) {
      makeInPlace();
    } else {
      makeHidden(mode);
    }
  }
  if (!inPlace_ && replaced_ &&
      (!takesOverOwner() || !takesOverAttributes() || !takesOverFlags())) {
    // Its name goes before its lock.
    if (!unnamed_) ::unlinkat(folder_, temporary_.c_str(), 0);
    closeDescriptor();
    unnamed_ = false;
    attributes_.clear();
    openInPlace();
  }
  if (held_ >= 0) ::close(std::exchange(held_, -1));
}

void ReplacementFile::openWhatIsThere(bool dangling) {
  // Opened by the kernel as a plain write opens it, so that its rules for links and files in
  // shared folders (fs.protected_symlinks, fs.protected_regular) and its permissions hold, and
  // a link is followed only as far as the kernel follows it. A dangling link's target is made, as
  // the plain write makes it, and removed again if the save fails.
  held_ = openWithoutWaiting(given_, O_CREAT, given_);
  struct stat status {};
  if (::fstat(held_, &status) != 0) fail(errno);
  if (!S_ISREG(status.st_mode)) {
    openInPlace();
    return;
  }
  replaced_ = status;
  made_ = dangling;
  if (int flags = 0; ::ioctl(held_, FS_IOC_GETFLAGS, &flags) == 0) flags_ = flags;
  // A file that a process holds open and that is named through its descriptor, as a redirected
  // /dev/stdout is, is written where it stands, so that what the process writes later follows.
  bool throughDescriptor = false;
  const std::string target = nameOfOpened(given_, status, throughDescriptor);
  if (target.empty() || throughDescriptor) {
    openInPlace();
    return;
  }
  name_ = nameOf(target);
  // The folder, opened once, is the one that holds the file that was opened: a file of one name
  // has one folder. One that no longer holds it, as a folder swapped for a link to another since,
  // is not worked in, and the file that was opened is written where it stands, as a plain write
  // writes it.
  if (!openFolder(folderOf(target)) || !holdsWhatWasOpened(status) ||
      mustWriteInPlace(folder_, name_, status) || appendOnly(folder_)) {
    openInPlace();
  }
}

bool ReplacementFile::openFolder(const std::string& folder) {
  folder_ = openFolderAt(AT_FDCWD, folder.c_str());
  return folder_ >= 0;
}

bool ReplacementFile::holdsWhatWasOpened(const struct stat& opened) {
  struct stat named {};
  return ::fstatat(folder_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         sameInode(named, opened) && named.st_nlink == 1;
}

bool ReplacementFile::makeUnnamed(mode_t mode) {
  // Any failure, such as a file system that has no unnamed files, is left to a named one to tell.
  // Read back in an append-only folder, where a file may appear under its name meanwhile.
  descriptor_ =
      ::openat(folder_, ".", (appendOnly_ ? O_RDWR : O_WRONLY) | O_TMPFILE | O_CLOEXEC, mode);
  if (descriptor_ < 0) return false;
  // Without /proc it is linked in by its descriptor, which takes the right to open any file.
  unnamed_ = procIsHere() || capable(CAP_DAC_READ_SEARCH);
  if (!unnamed_) closeDescriptor();
  return unnamed_;
}

void ReplacementFile::makeHidden(mode_t mode) {
  descriptor_ = makeLocked(folder_, name_, newEnding, temporary_, O_WRONLY, mode);
  if (descriptor_ >= 0) return;
  // A file that may be written in a folder that may not is written where it stands.
  if (replaced_ && (errno == EACCES || errno == EPERM)) {
    openInPlace();
    return;
  }
  fail(errno);
}

void ReplacementFile::makeInPlace() {
  // Made under its name as a plain write makes it, in a folder where a hidden name would stay.
  descriptor_ = ::openat(folder_, name_.c_str(),
                         O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (descriptor_ < 0) fail(errno);
  ::fcntl(descriptor_, F_SETFL, ::fcntl(descriptor_, F_GETFL) & ~O_NONBLOCK);
  struct stat status {};
  if (::fstat(descriptor_, &status) != 0) fail(errno);
  inPlace_ = true;
  // A regular file is cut and flushed as one that was there, and anything else left as it is.
  if (S_ISREG(status.st_mode)) replaced_ = status;
}

bool ReplacementFile::takesOverOwner() {
  struct stat made;
  if (::fstat(descriptor_, &made) != 0) return false;
  if (made.st_uid == replaced_->st_uid && made.st_gid == replaced_->st_gid) return true;
  // Marked before it is another user's, as it may have a hidden name already, so that a sweep of
  // this user takes it if a kill leaves it. Where the file system keeps no such mark, or the saver
  // may not give it, that user's sweeps take it.
  if (made.st_uid != replaced_->st_uid) {
    marked_ = ::fsetxattr(descriptor_, givenAwayMark, "", 0, 0) == 0;
  }
  // Only root may give a file away, and others may give their own only to a group of theirs.
  return ::fchown(descriptor_, replaced_->st_uid, replaced_->st_gid) == 0;
}

bool ReplacementFile::takesOverAttributes() {
  // Those of the file that was opened, never of what its name names now.
  auto found = attributesOf(held_);
  if (!found) return false;
  attributes_ = std::move(*found);
  // Tried now, so that a file whose attributes cannot all be given, such as those that only root
  // may set, is written in place before anything is written. The ACL, which its owner may always
  // give, is given with the mode once the file is finished.
  for (const auto& [name, value] : attributes_) {
    if (name == aclAttribute || hasAttribute(descriptor_, name, value)) continue;
    if (::fsetxattr(descriptor_, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

bool ReplacementFile::linkAs(const std::string& name) {
  if (procIsHere()) {
    return ::linkat(AT_FDCWD, concat("/proc/self/fd/", descriptor_).c_str(), folder_, name.c_str(),
                    AT_SYMLINK_FOLLOW) == 0;
  }
  return ::linkat(descriptor_, "", folder_, name.c_str(), AT_EMPTY_PATH) == 0;
}

bool ReplacementFile::openWhatAppeared() {
  // Only a regular file, never through a link, and under the kernel's rules for a plain write's
  // open of another's file in a shared folder (fs.protected_regular).
  const int over =
      ::openat(folder_, name_.c_str(),
               O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (over < 0) {
    if (errno == ELOOP) errno = EEXIST;  // a link, which is refused as it was met
    return false;
  }
  struct stat status {};
  if (::fstat(over, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(over);
    errno = EEXIST;
    return false;
  }
  // What was written is read back from the new file, which goes once it is closed.
  held_ = std::exchange(descriptor_, over);
  unnamed_ = false;
  inPlace_ = true;
  replaced_ = status;
  return true;
}

void ReplacementFile::openInPlace() {
  inPlace_ = true;
  // Cut only as the first byte is written (or at finish(), if none is), so that a writer that fails
  // before that, as one given a scratch file does, leaves the file as it was. It is the file that
  // the kernel opened.
  descriptor_ = std::exchange(held_, -1);
}

bool ReplacementFile::cutToWritten() {
  const off_t written = ::lseek(descriptor_, 0, SEEK_CUR);
  return written >= 0 && ::ftruncate(descriptor_, written) == 0;
}

void ReplacementFile::closeDescriptor() {
  if (descriptor_ >= 0) ::close(std::exchange(descriptor_, -1));
}

ReplacementFile::~ReplacementFile() { release(); }

void ReplacementFile::release() noexcept {
  // Its name goes before its lock, which tells others that the file is held.
  if (!committed_ && !inPlace_ && !unnamed_ && !temporary_.empty()) {
    ::unlinkat(folder_, temporary_.c_str(), 0);
    if (parking_) parking_->release(folder_, temporary_);
  }
  // A file written in place through descriptor() alone, which a failure stopped, holds what a
  // plain write would have left.
  if (!finished_ && inPlace_ && replaced_ && ::lseek(descriptor_, 0, SEEK_CUR) > 0) cutToWritten();
  closeDescriptor();
  if (held_ >= 0) ::close(held_);
  // The target that a dangling link's save made, which nothing has written yet.
  struct stat status {};
  if (made_ && !committed_ && folder_ >= 0 &&
      ::fstatat(folder_, name_.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
      sameInode(status, *replaced_) && status.st_size == 0) {
    ::unlinkat(folder_, name_.c_str(), 0);
  }
  if (folder_ >= 0 && !parking_) ::close(folder_);
}

namespace {

/// The flags of an inode that a user gives it (chattr) and that a plain write keeps, which a new
/// file is given: secure deletion, undeletion, compression or none, synchronous writes, no dump,
/// no access times, journalled data, no tail merging, no copy on write, direct access, and the
/// project's inheritance. The file system keeps the rest to itself, such as how it maps blocks.
constexpr int keptFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                          FS_NOATIME_FL | FS_NOCOMP_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL |
                          FS_NOCOW_FL | FS_DAX_FL | FS_PROJINHERIT_FL;

}  // namespace

bool ReplacementFile::takesOverFlags() {
  if (!flags_) return true;  // a file system that keeps none
  // An immutable or append-only file refuses the plain write's open; one that has become so since
  // is written in place, as no new file that nobody could remove is made so.
  if ((*flags_ & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0) return false;
  // Given while the new file is empty, as some, such as no copy on write, must be. A new file may
  // have taken flags of its folder that the old one does not have.
  int made = 0;
  if (::ioctl(descriptor_, FS_IOC_GETFLAGS, &made) != 0) return (*flags_ & keptFlags) == 0;
  const int wanted = (made & ~keptFlags) | (*flags_ & keptFlags);
  if (wanted == made) return true;
  // Some only a process of a capability may give, such as journalled data.
  if (::ioctl(descriptor_, FS_IOC_SETFLAGS, &wanted) != 0) return false;
  int given = 0;
  return ::ioctl(descriptor_, FS_IOC_GETFLAGS, &given) == 0 &&
         (given & keptFlags) == (*flags_ & keptFlags);
}

void ReplacementFile::giveAttributes() {
  // A new file takes the default ACL of its folder, which the old one did not have, or has
  // since lost.
  const bool hadACL =
      std::ranges::any_of(attributes_, [](const auto& a) { return a.first == aclAttribute; });
  if (!hadACL && ::fremovexattr(descriptor_, aclAttribute) != 0 && errno != ENODATA &&
      errno != ENOTSUP) {
    fail(errno);
  }
  // Its owner and group were given when it was made, and changing them again would clear the
  // set-ID bits of the mode.
  if (::fchmod(descriptor_, modeAfterAPlainWrite(*replaced_)) != 0) fail(errno);
  // With an ACL the group bits of the mode are its mask, so the mode alone would give the group
  // what the mask allows the named users and groups: the ACL is given after it, whole. The others
  // are given again in case writing removed one.
  for (const auto& [name, value] : attributes_) {
    if (::fsetxattr(descriptor_, name.c_str(), value.data(), value.size(), 0) != 0) fail(errno);
  }
}

void ReplacementFile::copyFrom(int source) {
  struct stat status {};
  if (::fstat(source, &status) != 0) fail(errno);
  if (inPlace_ && replaced_) {
    if (const int error = cutToNothing(descriptor_)) fail(error);
  }
  off_t offset = 0;
  while (offset < status.st_size) {
    const ssize_t sent =
        ::sendfile(descriptor_, source, &offset, static_cast<std::size_t>(status.st_size - offset));
    if (sent > 0) continue;
    if (sent == 0) return;  // it became shorter meanwhile
    if (errno == EINTR) continue;
    if (errno != EINVAL && errno != ENOSYS) fail(errno);
    break;  // a target that sendfile cannot write to: by reads and writes
  }
  std::array<char, 1 << 16> room;
  while (offset < status.st_size) {
    const ssize_t got = ::pread(source, room.data(), room.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail(errno);
    if (got == 0) return;
    for (ssize_t at = 0; at < got;) {
      const ssize_t written =
          ::write(descriptor_, room.data() + at, static_cast<std::size_t>(got - at));
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) fail(errno);
      at += written;
    }
    offset += got;
  }
}

void ReplacementFile::finish() {
  if (finished_) return;
  if (!inPlace_ && replaced_) giveAttributes();
  if (inPlace_ && replaced_ && !cutToWritten()) fail(errno);
  // A pipe or a device has nothing to flush.
  if ((replaced_ || !inPlace_) && ::fsync(descriptor_) != 0) fail(errno);
  // A new file keeps its descriptor, and so its lock, while it has a hidden name.
  if (inPlace_ && ::close(std::exchange(descriptor_, -1)) != 0) fail(errno);
  finished_ = true;
}

bool ReplacementFile::nameAs(const std::string& name) {
  if (unnamed_) return linkAs(name);
  // A hidden file is renamed, never over another file; where the file system cannot refuse that,
  // it is linked and its old name removed.
  if (::renameat2(folder_, temporary_.c_str(), folder_, name.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::linkat(folder_, temporary_.c_str(), folder_, name.c_str(), 0) != 0) return false;
  ::unlinkat(folder_, temporary_.c_str(), 0);
  return true;
}

void ReplacementFile::park(ParkingGroup& group) {
  if (inPlace_ || appendOnly_ || parking_ || descriptor_ < 0) return;
  finish();
  // The byte of each name is taken before the file has that name, and let go only once it has
  // another, so that no sweep takes the file meanwhile. A folder that takes no such lock, as one
  // that the saver may not list, keeps the file as it is.
  const int folder = group.adopt(std::exchange(folder_, -1));
  folder_ = folder;
  parking_ = &group;
  const std::string name = freshName(name_, parkedEnding, [&](const std::string& name) {
    if (!group.hold(folder_, name)) return false;
    if (nameAs(name)) return true;
    const int error = errno;
    group.release(folder_, name);
    errno = error;
    return false;
  });
  if (name.empty()) {
    // As it is, too, where another user's files hold every parked name that it may be given, as
    // one may in a folder where all may write.
    if (errno == EBADF || errno == ENOLCK || errno == EINVAL || errno == EEXIST) return;
    fail(errno);
  }
  // The hidden name that the file had goes with its lock, which the byte now stands for.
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
  if (appendOnly_) {
    // Linked in whole under its own name, where no other file may be renamed over or removed. A
    // file that another writer made under that name since this save began is written over, as a
    // plain write, which would have made the file then, leaves the one file that both wrote.
    if (!linkAs(name_)) {
      if (errno != EEXIST || !openWhatAppeared()) fail(errno);
      copyFrom(held_);
      if (::fsync(descriptor_) != 0) fail(errno);
    }
  } else {
    // A file is given a name only by a new link, which cannot take the place of another file. It
    // is locked before it has that name, which a sweep takes for a killed save's; where nothing
    // can be locked, no sweep can take it either.
    if (unnamed_) {
      ::flock(descriptor_, LOCK_EX);
      temporary_ =
          freshName(name_, newEnding, [&](const std::string& name) { return linkAs(name); });
      if (temporary_.empty()) fail(errno);
      unnamed_ = false;
    }
    // A parked file has no descriptor left: one is opened to drop its mark once it is in place,
    // before its name may be given to another file.
    const int parked = marked_ && descriptor_ < 0
                           ? ::openat(folder_, temporary_.c_str(),
                                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                           : -1;
    if (parked >= 0) descriptor_ = parked;
    if (::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) {
      const int error = errno;
      if (parked >= 0) closeDescriptor();
      fail(error);
    }
  }
  committed_ = true;
  if (parking_) parking_->release(folder_, temporary_);
  // The mark goes once the file is in place, where a plain write leaves no attribute; a kill just
  // before leaves it, which no user sees, until the next save of the file.
  if (marked_ && descriptor_ >= 0) ::fremovexattr(descriptor_, givenAwayMark);
  closeDescriptor();
  // The new name lasts once the folder is on the disk too. The file is in place already.
  ::fsync(folder_);
}

void ReplacementFile::fail(int error) const { throwWriteFailure(given_, error); }

ParkingGroup::~ParkingGroup() {
  for (const Folder& folder : folders_) ::close(folder.descriptor);
}

int ParkingGroup::adopt(int folder) {
  struct stat status {};
  if (::fstat(folder, &status) == 0) {
    for (const Folder& held : folders_) {
      if (held.device == status.st_dev && held.inode == status.st_ino) {
        ::close(folder);
        return held.descriptor;
      }
    }
  }
  folders_.push_back({status.st_dev, status.st_ino, folder, {}});
  return folder;
}

bool ParkingGroup::hold(int folder, const std::string& name) {
  for (Folder& held : folders_) {
    if (held.descriptor != folder) continue;
    if (held.names.contains(name)) {
      errno = EEXIST;  // a file of the group's own has it
      return false;
    }
    if (!lockByte(folder, name, F_RDLCK)) return false;
    held.names.insert(name);
    return true;
  }
  errno = EBADF;
  return false;
}

void ParkingGroup::release(int folder, const std::string& name) {
  for (Folder& held : folders_) {
    if (held.descriptor == folder && held.names.erase(name) != 0) lockByte(folder, name, F_UNLCK);
  }
}

namespace {

std::function<void(const std::string&)> scratchMadeByName;

/// Whether no one but this process's user and root may change what the path of this folder names:
/// it has no link, and each folder on it, from the root, is theirs and lets no one else rename
/// what it holds (writable only by its owner, or sticky). The path of a scratch file by name, which
/// a writer opens long after the save opened its folder, is named only so.
bool onlyTheSaverMayChange(const std::string& folder) {
  std::string path = folder;
  if (!path.starts_with('/')) {
    std::string here(PATH_MAX, '\0');
    if (!::getcwd(here.data(), here.size())) return false;
    here.resize(std::char_traits<char>::length(here.c_str()));
    path = concat(here, '/', path);
  }
  const uid_t user = ::geteuid();
  const auto theirs = [&](const std::string& step) {
    struct stat status {};
    return ::lstat(step.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           (status.st_uid == user || status.st_uid == 0) &&
           ((status.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (status.st_mode & S_ISVTX) != 0);
  };
  if (!theirs("/")) return false;
  for (std::size_t from = 1;;) {
    const std::size_t slash = path.find('/', from);
    if (!theirs(path.substr(0, slash))) return false;
    if (slash == std::string::npos) return true;
    from = slash + 1;
  }
}

/// The folder for a scratch file by name beside the target, unless no name could be removed from
/// it (chattr +a), or another user could put something else under its path once it is made, as
/// the owner of the folder of root's save of that user's file may: then the temporary folder's,
/// where the saves of that target look for it too.
std::string scratchFolderOf(const std::string& target, int& folder) {
  std::string path = folderOf(target);
  folder = openFolderAt(AT_FDCWD, path.c_str());
  if (folder < 0 || (!appendOnly(folder) && onlyTheSaverMayChange(path))) return path;
  ::close(folder);
  path = temporaryFolder();
  folder = openFolderAt(AT_FDCWD, path.c_str());
  return path;
}

/// The saver's home, open, where the private folder of a scratch file goes when other users'
/// entries hold every name of one in the temporary folder: only where it is a folder of this
/// process's user that no one else may write, and whose path only that user and root may change.
/// Else -1.
int openOwnHome() {
  const char* const home = std::getenv("HOME");
  if (!home || *home != '/' || !onlyTheSaverMayChange(home)) return -1;
  const int folder = openFolderAt(AT_FDCWD, home);
  struct stat status {};
  if (folder >= 0 && (::fstat(folder, &status) != 0 || status.st_uid != ::geteuid() ||
                      (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)) {
    ::close(folder);
    return -1;
  }
  return folder;
}

/// Removes the private folders that killed saves of the file at `path` left in the temporary
/// folder and in the saver's home, as sweepPrivateFolders() does.
void sweepPrivateFoldersOf(const std::string& path) {
  for (const int parent : {openFolderAt(AT_FDCWD, temporaryFolder().c_str()), openOwnHome()}) {
    if (parent < 0) continue;
    sweepPrivateFolders(parent, nameOf(path));
    ::close(parent);
  }
}

}  // namespace

void removeLeftoversOfKilledSaves(const std::string& path) {
  const int folder = openFolderAt(AT_FDCWD, folderOf(path).c_str());
  if (folder < 0) return;
  sweepLeftovers(folder, nameOf(path));
  // And where its scratch files by name go, if that is elsewhere.
  int scratch = -1;
  scratchFolderOf(path, scratch);
  struct stat one {
  }, other{};
  if (scratch >= 0 && ::fstat(folder, &one) == 0 && ::fstat(scratch, &other) == 0 &&
      !sameInode(one, other)) {
    sweepLeftovers(scratch, nameOf(path));
  }
  if (scratch >= 0) ::close(scratch);
  ::close(folder);
  sweepPrivateFoldersOf(path);
}

void makeScratchFilesByNameForTests(std::function<void(const std::string&)> made) {
  scratchMadeByName = std::move(made);
}

ScratchFile::ScratchFile(std::string target) : target_(std::move(target)) {
  // A failure leaves nothing open, and nothing made, as the destructor leaves it.
  try {
    open();
  } catch (...) {
    release();
    throw;
  }
}

void ScratchFile::open() {
  const bool byName = static_cast<bool>(scratchMadeByName);
  if (procIsHere() && !byName) {
    descriptor_ = ::memfd_create("scratch", MFD_CLOEXEC);
    if (descriptor_ >= 0) {
      path_ = concat("/proc/self/fd/", descriptor_);
      return;
    }
    // A sandbox may refuse memory files; shortages are the process's or the system's.
    if (errno == EMFILE || errno == ENFILE || errno == ENOMEM) throwWriteFailure(target_, errno);
  }
  // Beside the file as the caller named it, in a folder opened once: it is reached through its
  // descriptor, and no link is followed to make it. Its path, which the writer is given, is
  // checked to name it still once the writer is done.
  const std::string folder = scratchFolderOf(target_, folder_);
  if (folder_ < 0) throwWriteFailure(target_, errno);
  const std::string name = nameOf(target_);
  sweepLeftovers(folder_, name);
  sweepPrivateFoldersOf(target_);
  // Locked before it has a name that a save removes as a killed one's leftover, so that no other
  // save takes it while it is in use, where it may be linked in by its descriptor.
  if (!byName) {
    descriptor_ = ::openat(folder_, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    if (descriptor_ >= 0 && ::flock(descriptor_, LOCK_EX) == 0) {
      name_ = freshName(name, scratchEnding, [&](const std::string& fresh) {
        return ::linkat(descriptor_, "", folder_, fresh.c_str(), AT_EMPTY_PATH) == 0;
      });
    }
    if (name_.empty() && descriptor_ >= 0) ::close(std::exchange(descriptor_, -1));
  }
  // Else made by name, under one that a save removes as a killed one's leftover, so that a kill at
  // any moment leaves nothing that the next save does not remove.
  if (name_.empty()) {
    descriptor_ = makeLocked(
        folder_, name, scratchEnding, name_, O_RDWR, 0600,
        byName ? [&](const std::string& fresh) { scratchMadeByName(concat(folder, '/', fresh)); }
               : std::function<void(const std::string&)>());
    if (descriptor_ < 0 && errno == EEXIST) {
      makePrivate();
      return;
    }
    if (descriptor_ < 0) throwWriteFailure(target_, errno);
  }
  path_ = concat(folder, '/', name_);
}

void ScratchFile::makePrivate() {
  // Another user's files hold every name that a save of the target may give its scratch file, as
  // one may where all may write: it goes into a folder of the saver's own in the temporary folder,
  // under a slot name that the next save of the target looks up, locked while it is held, which
  // it removes with the file. Where other users' entries hold those names too, the folder goes
  // under such a name in the saver's home, where no one else may make one, and the next save looks
  // there too; a save with no such home is refused, since a folder under a name that no later
  // save could work out would outlive a kill.
  ::close(std::exchange(folder_, -1));
  std::string parent = temporaryFolder();
  parent_ = openFolderAt(AT_FDCWD, parent.c_str());
  if (parent_ < 0) throwWriteFailure(target_, errno);
  folder_ = makeLockedFolder(parent_, nameOf(target_), private_);
  if (folder_ < 0 && errno == EEXIST) {
    ::close(std::exchange(parent_, openOwnHome()));
    if (parent_ < 0) {
      throw ErrUserError(concat("Cannot write the file ", target_, ": other users' files in ",
                                parent, " hold every name of a scratch file for it"));
    }
    parent = std::getenv("HOME");
    folder_ = makeLockedFolder(parent_, nameOf(target_), private_);
  }
  if (folder_ < 0) throwWriteFailure(target_, errno);
  name_ = privateScratch;
  descriptor_ = ::openat(folder_, name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (descriptor_ < 0) throwWriteFailure(target_, errno);
  path_ = concat(parent, '/', private_, '/', name_);
}

ScratchFile::~ScratchFile() { release(); }

void ScratchFile::release() noexcept {
  if (!name_.empty()) ::unlinkat(folder_, name_.c_str(), 0);
  if (descriptor_ >= 0) ::close(descriptor_);
  // A private folder goes while its lock is held, so that no sweep takes it first and no save
  // makes another under its name meanwhile.
  if (!private_.empty()) {
    struct stat held {
    }, named{};
    if (::fstat(folder_, &held) == 0 &&
        ::fstatat(parent_, private_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameInode(held, named)) {
      ::unlinkat(parent_, private_.c_str(), AT_REMOVEDIR);
    }
  }
  if (folder_ >= 0) ::close(folder_);
  if (parent_ >= 0) ::close(parent_);
}
void ScratchFile::clear(std::string target) {
  target_ = std::move(target);
  if (::ftruncate(descriptor_, 0) != 0) throwWriteFailure(target_, errno);
}

void ScratchFile::checkWhole() const {
  // What the writer wrote went to the file that the name named, which has to be this one.
  struct stat held {
  }, named{};
  if (::fstat(descriptor_, &held) != 0) throwWriteFailure(target_, errno);
  if (::stat(path_.c_str(), &named) != 0) throwWriteFailure(target_, errno);
  if (!sameInode(held, named)) throwWriteFailure(target_, 0);
  rlimit cap{};
  if (::getrlimit(RLIMIT_FSIZE, &cap) != 0 || cap.rlim_cur == RLIM_INFINITY) return;
  struct stat status {};
  if (::fstat(descriptor_, &status) == 0 && static_cast<rlim_t>(status.st_size) >= cap.rlim_cur) {
    throwWriteFailure(target_, EFBIG);
  }
}

void ScratchFile::fail() const {
  int error = 0;
  struct stat status {};
  if (::fstat(descriptor_, &status) == 0) {
    if (::pwrite(descriptor_, "", 1, status.st_size) < 0) {
      error = errno;
    } else if (::ftruncate(descriptor_, status.st_size) != 0) {
      error = errno;
    }
  }
  if (error == 0) {
    // Neither a pipe nor a device is waited for. A writer may have removed what it could not
    // write, which says nothing.
    const int reopened = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (reopened >= 0) {
      ::close(reopened);
    } else if (errno != ENOENT) {
      error = errno;
    }
  }
  throwWriteFailure(target_, error);
}

void writeFile(const std::string& path, const std::function<void(std::ostream&)>& write,
               std::ios::openmode mode) {
  if (mode & std::ios::app) {
    const int descriptor = openWithoutWaiting(path, O_CREAT | O_APPEND, path);
    int error = 0;
    try {
      error = writeThrough(descriptor, write, false);
    } catch (...) {
      ::close(descriptor);
      throw;
    }
    if (::close(descriptor) != 0 && error == 0) error = errno;
    if (error) throwWriteFailure(path, error);
    return;
  }
  ReplacementFile file(path);
  if (const int error = writeThrough(file.descriptor(), write, true)) file.fail(error);
  file.commit();
}

void writeTextFile(const std::string& path, std::string_view text) {
  writeFile(path, [&](std::ostream& stream) { stream << text; });
}

}  // namespace zem
