// 1EDIT at a terminal: keys typed ahead while the editor is busy are dropped but the last,
// which becomes the command.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/console.h"
#include "platform/terminal_renderer.h"
#include "utilities/oneliners/oneliner_list.h"
#include "tests/dvu/program_state_fixture.h"
#include "utilities/shell/dvu_state.h"
#include "utilities/shell/functions.h"

namespace dvu {
namespace {

namespace fs = std::filesystem;

std::string Record(const std::string& text) {
  Oneliner line{};
  line.assign(text);
  return std::string(reinterpret_cast<const char*>(&line), sizeof line);
}

class OneEditAtATerminal : public testing::ScratchBoardTest {};

std::string RunAtTerminal(const fs::path& dir, const std::string& keys) {
  host::console::Options options;
  options.terminalOutput = true;
  options.output = [](std::string_view) {};
  options.input = keys;
  host::console::Start(options);
  OneEdit();
  host::console::Stop();
  std::ifstream in(dir / "RUMOR.DAT", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(OneEditAtATerminal, OnlyTheLastKeyTypedAheadIsTheCommand) {
  const fs::path dir = folder.path();
  {
    std::ofstream out(dir / "RUMOR.DAT", std::ios::binary);
    out << Record("one") << Record("two") << Record("three");
  }
  // Taken one by one, "]]]]" would stand on "two" before D; typed ahead, D deletes "one".
  std::string saved = RunAtTerminal(dir, "]]]]D");
  EXPECT_EQ(saved, Record("two") + Record("three"));
}

// The window is opened in 8 on 0 and the report of a missing file is written in those colours.
TEST_F(OneEditAtATerminal, MissingFileIsReportedInTheWindowColours) {
  const fs::path dir = folder.path();
  std::string stream;
  host::console::Options options;
  options.terminalOutput = true;
  options.output = [&stream](std::string_view bytes) { stream += bytes; };
  options.input = "x";   // a key ends the countdown at once
  host::console::Start(options);
  OneEdit();
  host::console::Stop();
  const bool created = fs::exists(dir / "RUMOR.DAT");

  EXPECT_FALSE(created);
  const std::size_t text = stream.find("1EDIT: Error opening RUMOR.DAT");
  ASSERT_NE(text, std::string::npos);
  const std::size_t colour = stream.rfind("\x1b[0;", text);
  ASSERT_NE(colour, std::string::npos);
  const std::string sequence = stream.substr(colour, stream.find('m', colour) + 1 - colour);
  EXPECT_EQ(sequence, host::TerminalRenderer::AttributeSequence(0x08));
}

}  // namespace
}  // namespace dvu
