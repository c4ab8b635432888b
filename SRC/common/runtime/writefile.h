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
/// which the next save of that file removes if a kill left it (see
/// removeLeftoversOfKilledSaves()). Making one removes what killed saves of the file left. The
/// file is opened as a plain write opens it, following links as the kernel follows them and refused
/// where the plain write is; through a link, it is replaced in the folder of the file that the
/// kernel reached. That folder is opened once, just after the file, and checked to hold the file
/// that was opened; every later step works in it through that descriptor, never through a path
/// again, so that a folder swapped for a link to another meanwhile leads the save nowhere else. A
/// descriptor's name in /proc, such as /dev/stdout, is written in place. What is kept is what a
/// plain write keeps: no file capabilities, and the set-ID bits that the kernel leaves after a
/// write by this process.
///
/// Where a replacement would not keep what a plain write keeps, or would not be allowed, the file
/// is written in place instead, as a plain write does: a file of several links, one whose owner,
/// group, attributes or inode flags could not be given to the new file, one of another user in a
/// sticky folder, a mount point, a file in a folder where no file may be made or, append-only
/// (chattr +a), none renamed or removed, a file whose folder changed between its open and the
/// folder's, a file whose every hidden name another user's files hold, and anything that is not a
/// regular file, such as a device or a pipe. It is cut to
/// nothing only as the first byte is written to it: a save that fails before that leaves it as it
/// was, and one that fails or is killed later leaves what was written, as a plain write would. In
/// an append-only folder a new file is linked in whole under its name at commit(), or written over
/// a regular file that appeared under that name meanwhile, or, where it cannot be made without a
/// name, made under it and written as a plain write does. A pipe that
/// nothing reads is refused at once, and neither it nor a device is ever waited for when it is
/// opened.
///
/// It is written through descriptor(), or with copyFrom(); its names are never handed to a writer
/// that may remove what it names when it fails (see ScratchFile).
class ParkingGroup;

class ReplacementFile {
public:
  /// Throws ErrUserError, with the system's reason, if the new file cannot be made, or the file at
  /// `path` could not be written either; ErrResourceShortage, which names the file, if the process
  /// has no descriptor left or the system no memory for one.
  explicit ReplacementFile(std::string path);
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
  /// Gives a finished new file a parked name beside `path` and closes its descriptors, that of the
  /// file and that of its folder: for a save of more files than the process may hold open. The
  /// group, which outlives the file, holds one descriptor for each folder of the files that it
  /// parks, and on it a lock for each parked name, so that removeLeftoversOfKilledSaves() tells
  /// the files of a save that goes on from those of one that was killed. Where no such lock can
  /// be had, or another user's files hold every parked name, the file stays as it is. Throws as
  /// fail() does if it cannot.
  void park(ParkingGroup& group);
  /// Finishes the file, if that is not done yet, and puts it in place. Throws as fail() does if it
  /// cannot; a file that was to be replaced is then as it was.
  void commit();
  /// Throws the error of a failure to write the file, whose reason is the errno `error`, or none if
  /// it is 0: ErrResourceShortage for a shortage of descriptors or of the system's memory, which
  /// says nothing of the file, ErrUserError for any other.
  [[noreturn]] void fail(int error) const;

private:
  void open();
  void release() noexcept;
  void openWhatIsThere(bool dangling);
  bool openFolder(const std::string& folder);
  bool holdsWhatWasOpened(const struct stat& opened);
  bool makeUnnamed(mode_t mode);
  void makeHidden(mode_t mode);
  bool takesOverOwner();
  bool takesOverAttributes();
  void giveAttributes();
  bool takesOverFlags();
  bool linkAs(const std::string& name);
  bool nameAs(const std::string& name);
  void openInPlace();
  bool openWhatAppeared();
  void makeInPlace();
  bool cutToWritten();
  void closeDescriptor();

  std::string given_;      ///< the path as the caller named it, for messages
  std::string name_;       ///< the name that is replaced in its folder, its links followed
  std::string temporary_;  ///< the new file's hidden name in that folder, once it has one
  /// The folder of the file that is replaced, opened once, or -1 for a file written in place
  /// that was opened alone. Once the file is parked, its group's.
  int folder_ = -1;
  ParkingGroup* parking_ = nullptr;      ///< the group that holds the folder and the parked name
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
  bool appendOnly_ = false;  ///< its folder takes new names but renames and removes none
  bool finished_ = false;
  bool committed_ = false;
  bool marked_ = false;  ///< bears the mark of a file given to another user until it is in place
};

/// What the files that one save parks share, which must outlive them: a descriptor of each of
/// their folders, with a lock on it for each name that they are parked under.
class ParkingGroup {
public:
  ParkingGroup() = default;
  ~ParkingGroup();
  ParkingGroup(const ParkingGroup&) = delete;
  ParkingGroup& operator=(const ParkingGroup&) = delete;

private:
  friend class ReplacementFile;
  /// The group's descriptor of the folder open as `folder`, which it takes if it has none of that
  /// folder yet, and else closes.
  int adopt(int folder);
  /// Locks the name in the group's folder open as `folder` before a file is parked under it;
  /// false if the group holds it already, or it cannot be locked.
  bool hold(int folder, const std::string& name);
  void release(int folder, const std::string& name);

  struct Folder {
    dev_t device;
    ino_t inode;
    int descriptor;
    std::set<std::string> names;
  };
  std::vector<Folder> folders_;
};

/// Removes what this user's saves of the file at `path` left beside it when they were killed: the
/// hidden files under the few names that a save of that file gives its new, scratch and parked
/// files, which later saves look up by name, whatever else the folder holds, if nothing holds
/// them, and its scratch files by name in the temporary folder, where a save puts them when
/// another user could change what their path beside it names, and the private folders there, or
/// in the saver's home, that hold them where other users' files hold every scratch name. Only a
/// regular file of one name whose owner is this process's user is opened or removed, or, by a
/// process that may read attributes of the trusted namespace (CAP_SYS_ADMIN), one of another user
/// that bears the mark that only such a process may give, which a save of this process gave the new
/// file that it made that user's: the mark is read without opening the file, so that no other file
/// of another user is opened. The files of saves that go on, and what cannot be told, are left.
/// Fails silently.
void removeLeftoversOfKilledSaves(const std::string& path);

/// An unnamed file in memory, by name, for a writer that takes only a name and may remove what it
/// names when it fails: its bytes then go through a ReplacementFile. Where there is no /proc to
/// name it, or the system makes no files in memory, it is a hidden file beside the target instead
/// (in the temporary folder where another user could change what that path names before the
/// writer opens it, or the folder is append-only),
/// locked before another save may take it for a leftover and while it is held, which a later save
/// of that target removes if a kill left it. Where another user's files hold every such name, it
/// is a file in a folder of the saver's own, mode 0700, in the temporary folder, which goes with
/// it: under a hidden name of that target, locked while it is held, which a later save of that
/// target removes with the file if a kill left it; where other users' entries hold those names
/// too, under such a name in the saver's home ($HOME, if no one else may write it or change its
/// path), which later saves look into as well. A save that finds no such home is refused: it makes
/// nothing that a later save could not find.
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
  void open();
  void makePrivate();
  void release() noexcept;

  std::string target_;
  std::string path_;
  int descriptor_ = -1;
  int folder_ = -1;   ///< the folder of its hidden name, where it has one
  std::string name_;  ///< that name in that folder
  /// Where another user's files hold every such name, the temporary folder, open, and the name in
  /// it of the saver's own folder that holds it.
  int parent_ = -1;
  std::string private_;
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
