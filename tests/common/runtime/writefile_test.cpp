#include "common/runtime/writefile.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/runtime/scopeexit.h"
#include "support/expecterror.h"

namespace zem {
namespace {

namespace fs = std::filesystem;

class WriteFile : public testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::path(testing::TempDir()) / ("writefile-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  /// The names in the folder, which show any temporary file that was left behind.
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder_))
      found.insert(entry.path().filename().string());
    return found;
  }
  static std::string contents(const std::string& path) {
    return to_string(std::ifstream(path).rdbuf());
  }
  static void put(const std::string& path, const std::string& text) {
    writeFile(path, [&](std::ostream& out) { out << text; });
  }
  static unsigned modeOf(const std::string& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
  }

private:
  fs::path folder_;
};

TEST_F(WriteFile, ReplacesAFileAndKeepsItsModeAndLinks) {
  const mode_t umask = ::umask(027);
  const ScopeExit restoreUmask([=] { ::umask(umask); });
  const std::string file = path("v.txt"), link = path("link.txt");
  put(file, "old");
  EXPECT_EQ(modeOf(file), 0640u);  // a new file has the usual mode under the umask
  ::chmod(file.c_str(), 0604);
  fs::create_symlink("v.txt", link);
  put(link, "new");
  EXPECT_EQ(contents(file), "new");
  EXPECT_EQ(modeOf(file), 0604u);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(names(), (std::set<std::string>{"v.txt", "link.txt"}));
}

TEST_F(WriteFile, AFailedWriteLeavesWhatWasThere) {
  const std::string file = path("v.txt"), missing = path("none.txt");
  put(file, "old");
  const auto fails = [](std::ostream& out) {
    out << "part";
    throw ErrSetupError("halfway");
  };
  EXPECT_ERROR(writeFile(file, fails), ErrSetupError, "halfway");
  EXPECT_ERROR(writeFile(missing, fails), ErrSetupError, "halfway");
  EXPECT_EQ(contents(file), "old");
  EXPECT_EQ(names(), std::set<std::string>{"v.txt"});

  EXPECT_ERROR(put(path("no/folder.txt"), ""), ErrUserError,
               "Cannot write the file " + path("no/folder.txt") + ": No such file or directory");
}

TEST_F(WriteFile, AFileTooLargeForItsLimitIsNotPutInPlace) {
  // What a quota or a full disk does to a write, as the system says it.
  const auto ignored = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  const rlimit before = limit;
  limit.rlim_cur = 100000;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  const ScopeExit restore([&] {
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, ignored);
  });
  const std::string file = path("v.txt"), fresh = path("fresh.txt");
  put(file, "old");
  const std::string large(200000, 'x');
  for (const std::string& target : {file, fresh}) {
    EXPECT_ERROR(put(target, large), ErrUserError,
                 "Cannot write the file " + target + ": File too large");
  }
  EXPECT_EQ(contents(file), "old");
  EXPECT_EQ(names(), std::set<std::string>{"v.txt"});
  // Appending writes in place, and says why it stopped.
  EXPECT_ERROR(writeFile(
                   file, [&](std::ostream& out) { out << large; }, std::ios::app),
               ErrUserError, "Cannot write the file " + file + ": File too large");
  EXPECT_EQ(contents(file).substr(0, 4), "oldx");
}

TEST_F(WriteFile, AppendsAndWritesADeviceInPlace) {
  const std::string file = path("log.txt");
  for (const char* line : {"a\n", "b\n"}) {
    writeFile(
        file, [&](std::ostream& out) { out << line; }, std::ios::app);
  }
  EXPECT_EQ(contents(file), "a\nb\n");
  put("/dev/null", "nothing");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(WriteFile, AFileInAFolderWhereNoFileMayBeMadeIsWrittenInPlace) {
  const std::string file = path("v.txt");
  put(file, "old");
  // An immutable folder refuses new names even to root, who may write into any other.
  const int folder = ::open(path("").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  const ScopeExit closeFolder([=] { ::close(folder); });
  int flags = 0;
  if (::ioctl(folder, FS_IOC_GETFLAGS, &flags) != 0) GTEST_SKIP() << "no file attributes here";
  const int immutable = flags | FS_IMMUTABLE_FL;
  if (::ioctl(folder, FS_IOC_SETFLAGS, &immutable) != 0) {
    GTEST_SKIP() << "a folder cannot be made immutable here";
  }
  {
    const ScopeExit restore([&] { ::ioctl(folder, FS_IOC_SETFLAGS, &flags); });
    put(file, "new");
    EXPECT_ERROR(put(path("other.txt"), "none"), ErrUserError,
                 "Cannot write the file " + path("other.txt") + ": Operation not permitted");
  }
  EXPECT_EQ(contents(file), "new");
  EXPECT_EQ(names(), std::set<std::string>{"v.txt"});
}

TEST_F(WriteFile, AReplacementTakesItsSuffixForWritersThatGoByIt) {
  const std::string file = path("picture.png");
  {
    ReplacementFile replacement(file);
    EXPECT_EQ(fs::path(replacement.temporaryPath()).extension(), ".png");
    EXPECT_EQ(fs::path(replacement.temporaryPath()).parent_path(), fs::path(file).parent_path());
    std::ofstream(replacement.temporaryPath()) << "drawn";
    EXPECT_FALSE(fs::exists(file));
    replacement.commit();
  }
  EXPECT_EQ(contents(file), "drawn");
  {
    const ReplacementFile abandoned(file);
    std::ofstream(abandoned.temporaryPath()) << "not drawn";
  }
  EXPECT_EQ(contents(file), "drawn");
  EXPECT_EQ(names(), std::set<std::string>{"picture.png"});
}

}  // namespace
}  // namespace zem
