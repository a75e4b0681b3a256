// Replacements committed together, new files standing in for old ones under new names, and
// renames by exact spelling, on a scratch drive.
#include "platform/exact_names.h"
#include "platform/replacement_batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/host_fixture.h"

namespace host {
namespace {

class ReplacementBatchTest : public host_test::ScratchDrive {};

// Even files get mode 0640 and odd ones 0600, so giving one fixed mode to the replacements would
// fail for half of them.
TEST_F(ReplacementBatchTest, EveryFileOfTheListReplacedKeepingItsModeAndNoTemporaryLeft) {
  constexpr int Count = 40;   // enough for the syncs to be shared out
  std::vector<ReplacementFile> files;
  for (int k = 0; k < Count; ++k) {
    std::string name = "AREA/" + std::to_string(k) + ".MSG";
    Put(name, "old " + std::to_string(k));
    ::chmod(Host(name).c_str(), k % 2 ? 0600 : 0640);
    Result<ReplacementFile> file = ReplacementFile::Begin("C:\\AREA\\" + std::to_string(k) + ".MSG");
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file.value().Write("new " + std::to_string(k)).ok());
    // The open replacement is moved into the list, which holds it until CommitTogether takes the
    // whole list.
    files.push_back(std::move(file.value()));
  }
  std::vector<Status> results = CommitTogether(files);
  ASSERT_EQ(results.size(), static_cast<std::size_t>(Count));
  for (int k = 0; k < Count; ++k) {
    std::string name = "AREA/" + std::to_string(k) + ".MSG";
    EXPECT_TRUE(results[k].ok()) << k;
    EXPECT_EQ(Get(name), "new " + std::to_string(k));
    EXPECT_EQ(Mode(name) & 0777, k % 2 ? 0600u : 0640u) << k;
  }
  // Counts whatever is in the directory, hidden names too; a single leftover temporary would make
  // it 41 instead of 40.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Host("AREA"))) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, Count);
}

// More files than are kept open at once, in two directories; one final name already taken.
TEST_F(ReplacementBatchTest, NewFilesTakeTheirNamesAndModesAndTheOldOnesGoExceptWhereTheNameIsTaken) {
  constexpr int Count = 150;
  NewFileList list;
  // Numbers 2 to 149 make 148 files, 74 odd ones in ONE and 74 even ones in TWO. Starting at 2 is
  // why results are looked up at k - 2 below.
  for (int k = 2; k < Count; ++k) {
    const std::string area = k % 2 ? "ONE/" : "TWO/";
    Put(area + std::to_string(k) + ".MSG", "old " + std::to_string(k));
    ::chmod(Host(area + std::to_string(k) + ".MSG").c_str(), k % 3 ? 0600 : 0640);
  }
  // Takes the final name of number 10 in advance. The host must tell case apart here, since 10.msg
  // and 10.MSG are two files side by side.
  Put("TWO/10.msg", "ready before");
  for (int k = 2; k < Count; ++k) {
    const std::string area = k % 2 ? "ONE/" : "TWO/";
    // Add takes the final path, the path of the old file and the new contents. These are host
    // paths, where ReplacementFile::Begin above is given a DOS path.
    ASSERT_TRUE(list.Add(Host(area + std::to_string(k) + ".msg"), Host(area + std::to_string(k) + ".MSG"),
                         "new " + std::to_string(k)).ok()) << k;
  }
  std::vector<NewFileList::Placed> placed = list.Place();
  ASSERT_EQ(placed.size(), static_cast<std::size_t>(Count - 2));
  for (int k = 2; k < Count; ++k) {
    const std::string area = k % 2 ? "ONE/" : "TWO/";
    const std::string number = std::to_string(k);
    if (k == 10) {
      // Results keep the order of the Add calls, so number 10 is at index 8. Its failure must
      // leave both the file in the way and the old file as they were, while the others still go
      // through.
      EXPECT_EQ(placed[k - 2].placed.error(), dos::AccessDenied);
      EXPECT_EQ(Get("TWO/10.msg"), "ready before");
      EXPECT_EQ(Get("TWO/10.MSG"), "old 10");
      continue;
    }
    // Taking the new name and removing the old file are reported apart, so both have to be
    // checked.
    EXPECT_TRUE(placed[k - 2].placed.ok() && placed[k - 2].removed.ok()) << k;
    EXPECT_EQ(Get(area + number + ".msg"), "new " + number);
    EXPECT_FALSE(There(area + number + ".MSG")) << k;
    EXPECT_EQ(Mode(area + number + ".msg") & 0777, k % 3 ? 0600u : 0640u) << k;
  }
  // Nothing hidden is left behind: only the final names, and the two of the taken name.
  EXPECT_EQ(Names("ONE").size(), static_cast<std::size_t>(Count / 2 - 1));
  // TWO holds its 74 final names and also the old 10.MSG, which makes 75.
  EXPECT_EQ(Names("TWO").size(), static_cast<std::size_t>(Count / 2));
  for (const std::string& name : Names("TWO")) EXPECT_NE(name.front(), '.') << name;
}

TEST_F(ReplacementBatchTest, NewFilesNotPlacedLeaveTheOldOnesAndNoTemporary) {
  Put("AREA/2.MSG", "old");
  {
    // The list goes out of scope without Place, so its destructor has to remove what Add had
    // prepared.
    NewFileList list;
    ASSERT_TRUE(list.Add(Host("AREA/2.msg"), Host("AREA/2.MSG"), "new").ok());
  }
  EXPECT_EQ(Names("AREA"), std::vector<std::string>{"2.MSG"});
  EXPECT_EQ(Get("AREA/2.MSG"), "old");
}

TEST_F(ReplacementBatchTest, ExactRenameChangesTheCaseAndNeverReplaces) {
  Put("AREA/2.MSG", "two");
  Put("AREA/3.MSG", "three");
  Put("AREA/3.msg", "three, ready");
  // A lookup that ignores case would find 2.MSG here and answer true.
  EXPECT_FALSE(ExactNameExists(Host("AREA/2.msg")));
  EXPECT_TRUE(RenameExactly(Host("AREA/2.MSG"), Host("AREA/2.msg")).ok());
  EXPECT_EQ(Get("AREA/2.msg"), "two");
  EXPECT_FALSE(There("AREA/2.MSG"));
  // A plain POSIX rename would silently replace the target; this one must refuse and leave both
  // files with their contents.
  EXPECT_EQ(RenameExactly(Host("AREA/3.MSG"), Host("AREA/3.msg")).error(), dos::AccessDenied);
  EXPECT_EQ(Get("AREA/3.msg"), "three, ready");
  EXPECT_EQ(Get("AREA/3.MSG"), "three");
}

}  // namespace
}  // namespace host
