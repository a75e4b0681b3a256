// DOS text files: line ends, the 255-character limit, Ctrl-Z, and buffered CR LF writing.
#include "platform/text_file.h"

#include <gtest/gtest.h>

#include "tests/platform/host_fixture.h"

namespace host {
namespace {

class TextFiles : public host_test::ScratchDrive {
 protected:
  // Opens by DOS path and takes the values without checking for errors, so it suits only files
  // that are expected to open and read well.
  std::vector<std::string> ReadAllLines(const std::string& dosPath) {
    TextReader reader = TextReader::Open(dosPath).value();
    std::vector<std::string> lines;
    while (!reader.AtEnd()) lines.push_back(reader.ReadLine().value());
    return lines;
  }
};

TEST_F(TextFiles, LinesEndWithCrLfOrALoneCrOrALoneLf) {
  // Two CRs in a row end "four" and then an empty line. An LF followed by CR LF is likewise two
  // line ends, not one, and "last" counts although nothing ends it.
  Put("T.TXT", "one\r\ntwo\rthree\nfour\r\rsix\n\r\nlast");
  EXPECT_EQ(ReadAllLines("C:\\T.TXT"), (std::vector<std::string>{"one", "two", "three", "four", "", "six", "", "last"}));
}

TEST_F(TextFiles, LongLinesAreCutAt255AndTheRestSkipped) {
  std::string longLine(300, 'a');
  // Index 254 is the 255th character, the last one kept, and index 255 the first one dropped. A
  // line ending in X therefore shows that the cut falls exactly there.
  longLine[254] = 'X';
  longLine[255] = 'Y';
  // A line of exactly 255 characters must still take its own line end, or an empty line would show
  // up before "end" and make five.
  Put("T.TXT", longLine + "\r\nnext\r\n" + std::string(255, 'b') + "\nend");
  std::vector<std::string> lines = ReadAllLines("C:\\T.TXT");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].size(), 255u);
  EXPECT_EQ(lines[0].back(), 'X');
  EXPECT_EQ(lines[1], "next");
  EXPECT_EQ(lines[2], std::string(255, 'b'));
  EXPECT_EQ(lines[3], "end");
}

TEST_F(TextFiles, CtrlZEndsTheInputForLinesAndCharacters) {
  // The literal is split because a hex escape takes as many hex digits as follow, and the 'a' of
  // "after" would become part of it.
  Put("T.TXT", "ab\r\ncd\x1A" "after");
  EXPECT_EQ(ReadAllLines("C:\\T.TXT"), (std::vector<std::string>{"ab", "cd"}));

  TextReader reader = TextReader::Open("C:\\T.TXT").value();
  std::string bytes;
  // Character reading hands over CR and LF as they are, so "ab", the line end and "cd" make six
  // reads.
  for (int i = 0; i < 6; ++i) bytes.push_back(static_cast<char>(reader.ReadChar().value()));
  EXPECT_EQ(bytes, "ab\r\ncd");
  EXPECT_TRUE(reader.AtEnd());
  // The Ctrl-Z is not used up by reading it: each further read gives it again, and the text behind
  // it stays out of reach.
  EXPECT_EQ(reader.ReadChar().value(), TextReader::CtrlZ);
  EXPECT_EQ(reader.ReadChar().value(), TextReader::CtrlZ);
  EXPECT_EQ(reader.ReadLine().value(), "");
}

TEST_F(TextFiles, PhysicalEndGivesCtrlZAndEmptyLines) {
  Put("T.TXT", "x");
  TextReader reader = TextReader::Open("C:\\T.TXT").value();
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_EQ(reader.ReadChar().value(), 'x');
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.ReadChar().value(), TextReader::CtrlZ);
  EXPECT_EQ(reader.ReadLine().value(), "");
  EXPECT_EQ(TextReader::Open("C:\\NONE.TXT").error(), dos::FileNotFound);
}

TEST_F(TextFiles, LinesAndLineEndsAcrossTheReadBuffer) {
  // A CR LF pair split by the 64 KiB read block, and a long file read whole.
  std::string text(65535, 'p');
  // The CR is byte 65536, the last of the first block, and the LF opens the second. A reader that
  // forgot the CR at the block edge would return an extra empty line before "q".
  text += "\r\nq\r\n";
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\r\n";
  Put("T.TXT", text);
  std::vector<std::string> lines = ReadAllLines("C:\\T.TXT");
  // The long line, "q" and the 20000 numbered lines.
  ASSERT_EQ(lines.size(), 20002u);
  EXPECT_EQ(lines[0], std::string(255, 'p'));
  EXPECT_EQ(lines[1], "q");
  EXPECT_EQ(lines[20001], "line 19999");
}

TEST_F(TextFiles, WriterEndsLinesWithCrLfAndReplaces) {
  Put("OUT.TXT", "old contents that are longer");
  {
    // The name in lower case has to find the existing OUT.TXT rather than make a second file
    // beside it.
    TextWriter writer = TextWriter::Open("C:\\out.txt", WriteMode::Replace).value();
    ASSERT_TRUE(writer.Write("a").ok());
    ASSERT_TRUE(writer.WriteLine("b").ok());
    ASSERT_TRUE(writer.WriteLine().ok());
    // The old contents are gone as soon as the file is opened, while the new text is still in the
    // writer.
    EXPECT_EQ(Get("OUT.TXT"), "") << "buffered until flushed";
    ASSERT_TRUE(writer.Close().ok());
    EXPECT_EQ(writer.WriteLine("late").error(), dos::FileNotOpen);
  }
  EXPECT_EQ(Get("OUT.TXT"), "ab\r\n\r\n");
  {
    TextWriter unclosed = TextWriter::Open("C:\\OUT.TXT", WriteMode::Replace).value();
    ASSERT_TRUE(unclosed.WriteLine("kept").ok());
  }
  EXPECT_EQ(Get("OUT.TXT"), "kept\r\n") << "the destructor flushes";
}

TEST_F(TextFiles, AWriterAssignedOverAnotherFlushesTheOtherFirst) {
  TextWriter writer = TextWriter::Open("C:\\A.TXT", WriteMode::Replace).value();
  ASSERT_TRUE(writer.WriteLine("for a").ok());
  // Without a flush in the move assignment the line for A would be lost with the buffer it
  // replaces.
  writer = TextWriter::Open("C:\\B.TXT", WriteMode::Replace).value();
  ASSERT_TRUE(writer.WriteLine("for b").ok());
  ASSERT_TRUE(writer.Close().ok());
  EXPECT_EQ(Get("A.TXT"), "for a\r\n");
  EXPECT_EQ(Get("B.TXT"), "for b\r\n");
}

TEST_F(TextFiles, AppendCreatesAMissingFileAndWritesOverAnOldCtrlZ) {
  {
    TextWriter writer = TextWriter::Open("C:\\LOG.TXT", WriteMode::Append).value();
    ASSERT_TRUE(writer.WriteLine("first").ok());
    ASSERT_TRUE(writer.Close().ok());
  }
  {
    TextWriter writer = TextWriter::Open("C:\\log.txt", WriteMode::Append).value();
    ASSERT_TRUE(writer.WriteLine("second").ok());
    ASSERT_TRUE(writer.Close().ok());
  }
  EXPECT_EQ(Get("LOG.TXT"), "first\r\nsecond\r\n");
  // Writing starts at the first of the two closing Ctrl-Z characters. Were they left in place, a
  // reader would stop there and never see the appended line.
  Put("DOS.LOG", std::string(200, 'x') + "\r\n\x1A\x1A");
  {
    TextWriter writer = TextWriter::Open("C:\\DOS.LOG", WriteMode::Append).value();
    ASSERT_TRUE(writer.WriteLine("more").ok());
    ASSERT_TRUE(writer.Close().ok());
  }
  EXPECT_EQ(Get("DOS.LOG"), std::string(200, 'x') + "\r\nmore\r\n");
  // Append makes a missing file but not a missing directory.
  EXPECT_EQ(TextWriter::Open("C:\\NODIR\\LOG.TXT", WriteMode::Append).error(), dos::PathNotFound);
}

}  // namespace
}  // namespace host
