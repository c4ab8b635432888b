// Writing a whole file so that a failure leaves the file that was there as it was, wherever the
// system allows that while keeping what a plain write keeps.
#pragma once

#include <functional>
#include <ios>
#include <optional>
#include <ostream>
#include <string>

#include <sys/stat.h>

#include "common/runtime/zemerror.h"

namespace zem {

/// A file written beside `path`, which takes the place of the file there only when commit() is
/// called, with that file's owner, group and mode, or with the usual mode under the umask if there
/// was none. Until then, and whatever fails, the file at `path` stays as it was. The new file has
/// no name while it is written, where the file system allows that, so that nothing of it outlives
/// the process, even one that is killed; elsewhere it has a hidden name in the same folder, with
/// the same suffix, and is removed with this object. A symbolic link is followed, and it is the
/// file that it points at that is replaced.
///
/// Where a replacement would not keep what a plain write keeps, or would not be allowed, the file
/// is written in place instead, as a plain write does, and a save that fails may then leave it cut
/// short: a file of several links, one whose owner or group could not be given to the new file, one
/// of another user in a sticky folder, a mount point, a file in a folder where no file may be made,
/// and anything that is not a regular file, such as a device or a pipe. A pipe that nothing reads
/// is refused at once, and neither it nor a device is ever waited for when it is opened.
class ReplacementFile {
public:
  /// Throws ErrUserError, with the system's reason, if the new file cannot be made, or the file at
  /// `path` could not be written either; ErrResourceShortage, which names the file, if the process
  /// has no descriptor left or the system no memory for one.
  explicit ReplacementFile(std::string path);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  /// Where to write, by name: the new file, which is open for writing as descriptor(). It is a
  /// name of the descriptor under /proc for a file that has no name of its own.
  const std::string& temporaryPath() const { return temporary_; }
  int descriptor() const { return descriptor_; }
  /// Flushes what was written to the disk, with the owner, group and mode of the file that was
  /// there, so that commit() has only to put it in place: a save of several files finishes each
  /// before it puts any in place. A file without a name keeps its descriptor open, since the file
  /// would go with it; any other is closed. Throws as fail() does if it cannot.
  void finish();
  /// Gives a finished file that has no name a hidden one beside `path`, as where the file system
  /// allows no other, and closes its descriptor: for a save of more files than the process may
  /// hold open. Throws as fail() does if it cannot.
  void park();
  /// Finishes the file, if that is not done yet, and puts it in place. Throws as fail() does if it
  /// cannot; a file that was to be replaced is then as it was.
  void commit();
  /// Throws the error of a failure to write the file, whose reason is the errno `error`, or none if
  /// it is 0: ErrResourceShortage for a shortage of descriptors or of the system's memory, which
  /// says nothing of the file, ErrUserError for any other.
  [[noreturn]] void fail(int error) const;
  /// Throws as fail() does for a writer that could not write temporaryPath() and may have kept no
  /// reason, or lost it: the reason is what the system says when the file is opened for writing
  /// again, such as a shortage of descriptors, or `error` if it opens.
  [[noreturn]] void failAsReopened(int error = 0) const;

private:
  bool makeUnnamed(mode_t mode);
  void makeHidden(mode_t mode);
  bool takesOverOwner();
  void openInPlace();
  void closeDescriptor();

  std::string given_;   ///< the path as the caller named it, for messages
  std::string target_;  ///< the path that is replaced: the given one, its links followed
  std::string temporary_;
  std::optional<struct stat> replaced_;  ///< the regular file that was there
  int descriptor_ = -1;
  bool unnamed_ = false;  ///< the new file has no name yet
  bool inPlace_ = false;
  bool finished_ = false;
  bool committed_ = false;
};

/// Creates the file, or replaces it as a ReplacementFile does, and calls write(stream) to fill it;
/// with `std::ios::app`, appends to it in place. Throws as ReplacementFile::fail() does if the file
/// cannot be written; a file that was replaced is then as it was, and one that was written in place
/// or appended to may hold part of what was written.
void writeFile(const std::string& path, const std::function<void(std::ostream&)>& write,
               std::ios::openmode mode = std::ios::trunc);

}  // namespace zem
