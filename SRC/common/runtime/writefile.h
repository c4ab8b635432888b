// Writing a whole file so that a failure leaves the file that was there as it was, wherever the
// system allows that while keeping what a plain write keeps.
#pragma once

#include <functional>
#include <ios>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "common/runtime/zemerror.h"

namespace zem {

/// A file written beside `path`, which takes the place of the file there only when commit() is
/// called, with that file's owner, group, mode, access control list, extended attributes and inode
/// flags, or with the usual mode under the umask (and the folder's default ACL) if there was none.
/// Until then, and whatever fails, the file at `path` stays as it was. The new file has no name
/// while it is written, where the file system allows that, so that nothing of it outlives the
/// process, even one that is killed; elsewhere, and from just before it is renamed into place, it
/// has a hidden name in the same folder, locked while this object holds it, which it removes, and
/// which the next save into that folder removes if a kill left it (see
/// removeLeftoversOfKilledSaves()). Making one removes what killed saves left in its folder. The
/// file is opened as a plain write opens it, following links as the kernel follows them and refused
/// where the plain write is; through a link, it is replaced in the folder of the file that the
/// kernel reached. A descriptor's name in /proc, such as /dev/stdout, is written in place. What is
/// kept is what a plain write keeps: no file capabilities, and the set-ID bits that the kernel
/// leaves after a write by this process.
///
/// Where a replacement would not keep what a plain write keeps, or would not be allowed, the file
/// is written in place instead, as a plain write does: a file of several links, one whose owner,
/// group, attributes or inode flags could not be given to the new file, one of another user in a
/// sticky folder, a mount point, a file in a folder where no file may be made, and anything that is
/// not a regular file, such as a device or a pipe. It is cut to nothing only as the first byte is
/// written to it: a save that fails before that leaves it as it was, and one that fails or is
/// killed later leaves what was written, as a plain write would. A pipe that nothing reads is
/// refused at once, and neither it nor a device is ever waited for when it is opened.
///
/// It is written through descriptor(), or with copyFrom(); its names are never handed to a writer
/// that may remove what it names when it fails (see ScratchFile).
class LeftoverSweeps;

class ReplacementFile {
public:
  /// Throws ErrUserError, with the system's reason, if the new file cannot be made, or the file at
  /// `path` could not be written either; ErrResourceShortage, which names the file, if the process
  /// has no descriptor left or the system no memory for one. A save of several files gives them
  /// all one `sweeps`, so that each folder is swept once for the save rather than once a file.
  explicit ReplacementFile(std::string path, LeftoverSweeps* sweeps = nullptr);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  /// Open for writing until finish(), or -1 once a finished file is closed.
  int descriptor() const { return descriptor_; }
  /// Appends the whole of the regular file open as `source`, from its start whatever its offset,
  /// with the system's own writes, so that a pipe or a device gets all of it. Throws as fail()
  /// does if it cannot.
  void copyFrom(int source);
  /// Flushes what was written to the disk, with the owner, group, mode and attributes of the file
  /// that was there, so that commit() has only to put it in place: a save of several files
  /// finishes each before it puts any in place. A new file keeps its descriptor open, since a file
  /// without a name would go with it and a hidden one would lose its lock; a file written in place
  /// is closed. Throws as fail() does if it cannot.
  void finish();
  /// Gives a finished new file a parked name beside `path` and closes its descriptor: for a save of
  /// more files than the process may hold open. The files parked by one save share
  /// `group` (from newParkingGroup()); the first of them keeps its descriptor, and a lock on it,
  /// for as long as any of the group is parked, so that removeLeftoversOfKilledSaves() can tell
  /// the files of a save that was killed from those of one that goes on. Commit that first one
  /// last. Throws as fail() does if it cannot.
  void park(const std::string& group);
  /// Whether it is the first of its parking group in its folder.
  bool holdsParkingLock() const { return anchor_; }
  /// Finishes the file, if that is not done yet, and puts it in place. Throws as fail() does if it
  /// cannot; a file that was to be replaced is then as it was.
  void commit();
  /// Throws the error of a failure to write the file, whose reason is the errno `error`, or none if
  /// it is 0: ErrResourceShortage for a shortage of descriptors or of the system's memory, which
  /// says nothing of the file, ErrUserError for any other.
  [[noreturn]] void fail(int error) const;

private:
  void openWhatIsThere(bool dangling);
  bool makeUnnamed(mode_t mode);
  void makeHidden(mode_t mode);
  bool takesOverOwner();
  bool takesOverAttributes();
  void giveAttributes();
  bool takesOverFlags();
  bool linkAs(const std::string& name);
  bool nameAs(const std::string& name);
  void openInPlace();
  bool cutToWritten();
  void closeDescriptor();

  std::string given_;      ///< the path as the caller named it, for messages
  std::string target_;     ///< the path that is replaced: the given one, its links followed
  std::string temporary_;  ///< the new file's hidden name, once it has one
  std::optional<struct stat> replaced_;  ///< the regular file that was there
  std::optional<int> flags_;  ///< its inode's flags (chattr), where its file system keeps them
  /// The extended attributes of the file that was there, by name, its ACL among them.
  std::vector<std::pair<std::string, std::string>> attributes_;
  int descriptor_ = -1;
  /// The file that was there, as the kernel opened it, until it is known whether it is written in
  /// place.
  int held_ = -1;
  bool unnamed_ = false;  ///< the new file has no name yet
  bool made_ = false;     ///< the file that was there is a dangling link's target, made empty
  bool inPlace_ = false;
  bool finished_ = false;
  bool committed_ = false;
  bool anchor_ = false;  ///< holds the lock of its parking group
  bool marked_ = false;  ///< bears the mark of a file given to another user until it is in place
};

/// A fresh name for the files that one save parks.
std::string newParkingGroup();

/// Removes from the folder the hidden files that this user's saves left when they were killed: the
/// parked files of a group whose lock nothing holds, and new files and scratch files that nothing
/// holds, told by names that end in letters that only a save gives them. Only a regular file of one
/// name whose owner is this process's user is opened or removed, or, by a process that may read
/// attributes of the trusted namespace (CAP_SYS_ADMIN), one of another user that bears the mark
/// that only such a process may give, which a save of this process gave the new file that it made
/// that user's. The files of saves that go on, and what cannot be told, are left. Fails silently.
void removeLeftoversOfKilledSaves(const std::string& folder);

/// The folders that one save of several files has swept with removeLeftoversOfKilledSaves(): each
/// is swept as the save makes its first file there, and not again for the others.
class LeftoverSweeps {
public:
  /// Sweeps the folder unless this save has swept it already.
  void sweep(const std::string& folder);

private:
  std::set<std::string> swept_;
};

/// An unnamed file in memory, by name, for a writer that takes only a name and may remove what it
/// names when it fails: its bytes then go through a ReplacementFile. Where there is no /proc to
/// name it, or the system makes no files in memory, it is a hidden file beside the target instead,
/// locked before another save may take it for a leftover and while it is held, which a later save
/// into that folder removes if a kill left it.
class ScratchFile {
public:
  /// `target` is the file that the bytes are for, named in messages. Throws as
  /// ReplacementFile::fail() does for it.
  explicit ScratchFile(std::string target);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::string& path() const { return path_; }
  int descriptor() const { return descriptor_; }
  /// Empties it for the next writer, which may be for another target.
  void clear(std::string target);
  /// Throws the error of a writer that could not write it, which may have kept no reason, or lost
  /// it to a clean-up of its own: what the system says to one more byte written at its end, as a
  /// cap on file sizes or a shortage of memory does, or to opening it again, as a shortage of
  /// descriptors does; or no reason if both go.
  [[noreturn]] void fail() const;
  /// Throws as fail() does if what a writer wrote reaches the cap on file sizes, which cuts it
  /// short there: not every writer says that a write failed. A file of just the cap's size is
  /// taken as cut short. Throws too if its name no longer names it, so that the writer wrote
  /// elsewhere, or nowhere.
  void checkWhole() const;

private:
  std::string target_;
  std::string path_;
  int descriptor_ = -1;
  bool named_ = false;  ///< it has a hidden name of its own
};

/// For tests: makes every ScratchFile by name, as where no unnamed file can be linked in, and calls
/// `made` with its first name as soon as it has one, before it is locked. An empty function ends
/// that.
void makeScratchFilesByNameForTests(std::function<void(const std::string&)> made);

/// Creates the file, or replaces it as a ReplacementFile does, and calls write(stream) to fill it;
/// with `std::ios::app`, appends to it in place. Throws as ReplacementFile::fail() does if the file
/// cannot be written; a file that was replaced is then as it was, and one that was written in place
/// or appended to may hold part of what was written.
void writeFile(const std::string& path, const std::function<void(std::ostream&)>& write,
               std::ios::openmode mode = std::ios::trunc);

/// Writes the text, and nothing else, as writeFile does.
void writeTextFile(const std::string& path, std::string_view text);

}  // namespace zem
