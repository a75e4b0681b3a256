// DELEMAIL on a terminal: the blinking "Working" mark stands before the scan and again after
// every message it lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/message_base.h"
#include "platform/console.h"
#include "platform/terminal_renderer.h"
#include "tests/dvu/program_state_fixture.h"
#include "utilities/shell/dvu_state.h"
#include "utilities/shell/functions.h"
#include "utilities/users/user_index_entry.h"

namespace dvu {
namespace {

namespace fs = std::filesystem;

// The object's bytes are written as they lie in memory, so T must be a plain record whose layout
// is that of the file.
template <class T>
void Put(std::ofstream& out, const T& record) {
  out.write(reinterpret_cast<const char*>(&record), sizeof(T));
}

class DelEmailScreen : public testing::ScratchBoardTest {};

TEST_F(DelEmailScreen, WorkingMarkBlinksInLightGreyAndReturnsAfterEachDeletion) {
  const fs::path dir = folder.path();
  {
    std::ofstream idx(dir / "USERS.IDX", std::ios::binary);
    UserIndexEntry entry{};
    // A blank record takes place 0 of the index, so the one real user stands in place 1, which
    // matches the RecordNumber given below.
    Put(idx, entry);
    entry.UserName = "Ann Archer";
    entry.RecordNumber = 1;
    Put(idx, entry);
  }
  {
    // Both files are closed at the end of this block, so their records are written out before
    // DelEmail opens them.
    std::ofstream mix(dir / "EMAIL.MIX", std::ios::binary);
    std::ofstream brd(dir / "EMAIL.BRD", std::ios::binary);
    // Of the three recipients Ann Archer alone is in the user index. Messages 1 and 3 are
    // therefore to be deleted and message 2 stays.
    const char* recipients[] = {"Gone Away", "Ann Archer", "Lost Soul"};
    for (int k = 0; k < 3; ++k) {
      bbs::MessageIndexRecord record = bbs::EmptyIndexRecord(0);
      record.MsgNumber = static_cast<std::uint16_t>(k + 1);
      // The three headers are written back to back, and their positions are 0, 359 and 718. The
      // step has to agree with the size of a header.
      record.HeaderPos = k * 359;
      Put(mix, record);
      bbs::MessageHeader header{};
      header.FromName = "Ann Archer";
      header.ToName = recipients[k];
      Put(brd, header);
    }
  }

  // The callback below holds a reference to this string, so it is declared first and outlives the
  // console.
  std::string stream;
  host::console::Options options;
  // Terminal output gives one stream in order of time. The mark is drawn over again and again, so
  // a final screen could not show when it came back.
  options.terminalOutput = true;
  options.output = [&stream](std::string_view bytes) { stream += bytes; };
  options.input = "x";   // a key ends the closing countdown at once
  host::console::Start(options);
  DelEmail();
  host::console::Stop();

  // 0x87 is light grey on black with the blink bit 0x80. Joining its sequence to the word makes
  // the search accept the mark in that colour alone.
  const std::string mark = host::TerminalRenderer::AttributeSequence(0x87) + "Working";
  std::size_t first = stream.find(mark);
  std::size_t deleting1 = stream.find("* Deleting #1 - From: Ann Archer  To: Gone Away");
  std::size_t deleting3 = stream.find("* Deleting #3 - From: Ann Archer  To: Lost Soul");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(deleting1, std::string::npos);
  ASSERT_NE(deleting3, std::string::npos);
  EXPECT_LT(first, deleting1);
  // The search starts at the first deletion, so it finds the mark that came back after it. If
  // there is none, npos is the largest value and the next check fails as well.
  std::size_t second = stream.find(mark, deleting1);
  EXPECT_LT(second, deleting3);
  EXPECT_NE(stream.find(mark, deleting3), std::string::npos);
  EXPECT_EQ(stream.find("* Deleting #2"), std::string::npos);
  EXPECT_NE(stream.find("DELEMAIL: Deleted "), std::string::npos);
}

}  // namespace
}  // namespace dvu
