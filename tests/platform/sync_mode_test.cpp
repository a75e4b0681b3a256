// Which files get a full fdatasync before a rename and which only the wait for their write-back:
// the shortcut is taken only on a mount with one ordered journal, and never with DRAVELON_SYNC=full.
#include "platform/posix_calls.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/scratch_folder.h"

namespace host {
namespace {

// The type and options of the mount of a folder, as the kernel shows them ("ext4 rw,...").
std::string MountOf(const std::string& folder) {
  std::FILE* pipe = ::popen(("findmnt -n -o FSTYPE,OPTIONS --target '" + folder + "'").c_str(), "r");
  if (pipe == nullptr) return {};
  char line[512] = {};
  std::string found = std::fgets(line, sizeof line, pipe) != nullptr ? line : "";
  ::pclose(pipe);
  return found;
}

class SyncModeTest : public ::testing::Test {
 protected:
  void TearDown() override { ::unsetenv("DRAVELON_SYNC"); }

  bool OrderedFor(const std::string& folder) {
    const std::string path = folder + "/probe";
    { std::ofstream(path) << "x"; }
    int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << path;
    bool ordered = posix::OneOrderedJournal(fd);
    ::close(fd);
    ::unlink(path.c_str());
    return ordered;
  }
};

TEST_F(SyncModeTest, FullSyncSettingTurnsTheShortcutOffOnEveryFileSystem) {
  test_support::ScratchFolder scratch;
  const std::string folder = scratch.path().string();
  const std::string mount = MountOf(folder);
  const bool journal = (mount.rfind("xfs", 0) == 0 || mount.rfind("ext4", 0) == 0 || mount.rfind("ext3", 0) == 0) &&
                       mount.find("data=writeback") == std::string::npos;
  EXPECT_EQ(OrderedFor(folder), journal) << mount;
  ::setenv("DRAVELON_SYNC", "full", 1);
  EXPECT_FALSE(OrderedFor(folder)) << mount;
  ::setenv("DRAVELON_SYNC", "fast", 1);   // any other value leaves the choice to the mount
  EXPECT_EQ(OrderedFor(folder), journal) << mount;
}

TEST_F(SyncModeTest, AFileSystemWithoutAJournalGetsAFullSync) {
  if (::access("/dev/shm", W_OK) != 0) GTEST_SKIP() << "no /dev/shm to write in";
  ASSERT_EQ(MountOf("/dev/shm").rfind("tmpfs", 0), 0u);
  char folder[] = "/dev/shm/dravelon-sync-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  EXPECT_FALSE(OrderedFor(folder));
  ::rmdir(folder);
}

}  // namespace
}  // namespace host
