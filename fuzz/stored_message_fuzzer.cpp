// A stored message file (2.MSG) and HI-WATER.MRK through TOSS, and the text alone through the line
// splitter. The message is taken in only above the mark; what is stored is a header whose text
// lines add up to its TextLength, with names trimmed and upper-cased and the text converted by the
// board's flags; one shorter than its header is not stored at all; the stored message and the
// board's other files are left alone. The same bytes as
// 1.MSG are then rewritten by PURGE.
// Input: the board's BoardFlags (16 bits), part HI-WATER.MRK (none when empty), the rest 2.MSG.
#include <algorithm>
#include <cstring>
#include <string>

#include "common/message_records.h"
#include "echomail/echo_text.h"
#include "echomail/purge.h"
#include "echomail/toss.h"
#include "echomail/toss_text.h"
#include "fuzz/echo_board.h"
#include "platform/failure.h"

namespace {

constexpr std::size_t HeaderSize = sizeof(bbs::MessageHeader);

void CheckSplit(std::string_view text) {
  std::size_t characters = 0;
  for (const std::string& line : echo::SplitTossedText(text)) {
    fuzz::Expect(line.size() <= echo::TossLineWidth, "a split line is longer than 79");
    const std::size_t cr = line.find('\r');
    fuzz::Expect(cr == std::string::npos || cr + 1 == line.size(), "a CR inside a split line");
    characters += line.size();
  }
  fuzz::Expect(characters <= text.size(), "the split lines hold more than the text");
}

void CheckName(std::string_view name) {
  fuzz::Expect(name.empty() || (name.front() != ' ' && name.back() != ' '), "a stored name keeps outer blanks");
  fuzz::Expect(name.find("  ") == std::string_view::npos, "a stored name keeps a run of blanks");
  fuzz::Expect(std::none_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; }),
               "a stored name is not upper case");
}

void CheckStored(const std::string& brd, std::uint16_t flags) {
  fuzz::Expect(brd.size() >= HeaderSize, "the tossed message has no header");
  bbs::MessageHeader header;
  std::memcpy(&header, brd.data(), HeaderSize);
  fuzz::Expect(header.TextPos.get() == static_cast<std::int32_t>(HeaderSize), "TextPos is not behind the header");
  fuzz::Expect(header.TextLength.get() == static_cast<std::int32_t>(brd.size() - HeaderSize), "TextLength is not the text's size");
  CheckName(header.FromUpper.view());
  CheckName(header.ToUpper.view());
  fuzz::Expect(header.FromName.view() == header.FromUpper.view(), "the sender fields differ");
  std::size_t at = HeaderSize;
  while (at < brd.size()) {
    fuzz::Expect(static_cast<std::uint8_t>(brd[at]) == bbs::TextLineMark, "a stored line does not start with 0xFF");
    fuzz::Expect(at + 2 <= brd.size(), "a stored line is cut short");
    const std::size_t length = static_cast<std::uint8_t>(brd[at + 1]);
    fuzz::Expect(at + 2 + length <= brd.size(), "a stored line runs past the file");
    for (std::size_t k = 0; k < length; ++k) {
      const auto c = static_cast<std::uint8_t>(brd[at + 2 + k]);
      fuzz::Expect(c != 0 && c != 1 && c != 10 && c != 13 && c != 141, "a stored line keeps a dropped character");
      if (flags & echo::boardflag::StarHighAscii) fuzz::Expect(c >= 32 && c <= 126, "a control or high character kept");
    }
    at += 2 + length;
  }
}

// The same bytes as 1.MSG through PURGE: 2.MSG goes, 1.MSG keeps its header (short ones filled
// with Ctrl-Z) with the bytes at 183 and 184 set to 1 and 0, then CR LF.
void CheckPurge(const std::string& message, std::uint16_t flags) {
  fuzz::Put("MAIL/1.MSG", message);
  const bool ended = fuzz::RunEchoOnOneBoard(flags, [] { echo::Purge(); }).has_value();
  fuzz::Expect(!ended, "PURGE failed");
  std::string header = message.substr(0, sizeof(echo::StoredMessageHeader));
  header.resize(sizeof(echo::StoredMessageHeader), '\x1A');
  header[183] = '\x01';
  header[184] = '\0';
  fuzz::Expect(fuzz::Get("MAIL/1.MSG") == header + "\r\n", "1.MSG was not rewritten from its header");
  fuzz::Expect(!fuzz::Exists("MAIL/2.MSG"), "PURGE left 2.MSG");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::uint16_t flags = input.Word();
  const std::string mark = input.Part();
  const std::string message = input.Rest();
  if (message.size() > sizeof(echo::StoredMessageHeader)) CheckSplit(std::string_view(message).substr(190));

  fuzz::FreshBoard();
  fuzz::Put("MAIL/2.MSG", message);
  if (!mark.empty()) fuzz::Put("MAIL/HI-WATER.MRK", mark);
  const auto failure = fuzz::RunEchoOnOneBoard(flags, [] { echo::Toss(); });
  const bool ended = failure.has_value();
  if (ended) {
    fuzz::Expect(failure->number == host::dos::ShortRead && mark.size() < sizeof(echo::HighWaterRecord),
                 "the toss of one stored message failed");
  }
  fuzz::Expect(fuzz::Get("MAIL/2.MSG") == message, "the stored message was changed");
  if (ended) return 0;

  std::int16_t markValue = 1;
  if (!mark.empty()) {
    echo::HighWaterRecord record;
    std::memcpy(&record, mark.data(), sizeof record);
    markValue = std::max<std::int16_t>(record.HighWater.get(), 1);
  }
  // A file shorter than its header is damaged: reported and passed over, never a blank message.
  const bool whole = message.size() >= sizeof(echo::StoredMessageHeader);
  const bool tossed = markValue < 2 && whole;
  const std::string brd = fuzz::Get("MSGS/GENERAL.BRD");
  if (tossed) CheckStored(brd, flags);
  else fuzz::Expect(brd.empty(), whole ? "a message at or below the mark was tossed" : "a damaged message was tossed");

  const std::string written = fuzz::Get("MAIL/HI-WATER.MRK");
  fuzz::Expect(written.size() == sizeof(echo::HighWaterRecord), "HI-WATER.MRK is not one record");
  echo::HighWaterRecord after;
  std::memcpy(&after, written.data(), sizeof after);
  // 2.MSG is the only stored message: a mark above it comes down to it before the toss.
  fuzz::Expect(after.HighWater.get() == 2, "the new mark is not the last message in sequence");
  CheckPurge(message, flags);
  return 0;
}
