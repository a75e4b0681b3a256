// Replacements committed together and renames by exact spelling, on a scratch drive.
#include "platform/exact_names.h"
#include "platform/replacement_batch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/platform/host_fixture.h"

namespace host {
namespace {

class ReplacementBatchTest : public host_test::ScratchDrive {};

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
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Host("AREA"))) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, Count);
}

TEST_F(ReplacementBatchTest, ExactRenameChangesTheCaseAndNeverReplaces) {
  Put("AREA/2.MSG", "two");
  Put("AREA/3.MSG", "three");
  Put("AREA/3.msg", "three, ready");
  EXPECT_FALSE(ExactNameExists(Host("AREA/2.msg")));
  EXPECT_TRUE(RenameExactly(Host("AREA/2.MSG"), Host("AREA/2.msg")).ok());
  EXPECT_EQ(Get("AREA/2.msg"), "two");
  EXPECT_FALSE(There("AREA/2.MSG"));
  EXPECT_EQ(RenameExactly(Host("AREA/3.MSG"), Host("AREA/3.msg")).error(), dos::AccessDenied);
  EXPECT_EQ(Get("AREA/3.msg"), "three, ready");
  EXPECT_EQ(Get("AREA/3.MSG"), "three");
}

}  // namespace
}  // namespace host
