// DE_TWIT.DAT through option -D's load and a TOSS of three stored messages with the filter on:
// each message is either stored or counted as a twit, in order, and the twit file is only read.
// A twit file shorter than its record is run-time failure 100.
// Input: the file.
#include <cstring>
#include <string>
#include <vector>

#include "common/message_records.h"
#include "echomail/toss.h"
#include "echomail/twit_filter.h"
#include "fuzz/echo_board.h"
#include "platform/failure.h"

namespace {

std::string StoredMessage(const char* from, const char* to) {
  echo::StoredMessageHeader header{};
  std::strncpy(header.fromUserName.data(), from, header.fromUserName.size() - 1);
  std::strncpy(header.toUserName.data(), to, header.toUserName.size() - 1);
  std::strncpy(header.subject.data(), "Hello", header.subject.size() - 1);
  return fuzz::RecordBytes(header) + "Hi there.\r\n";
}

struct Sent {
  const char* from;
  const char* to;
};
constexpr Sent Messages[] = {{"Bob Smith", "All"}, {"ann jones", "Bobby Tables"}, {"  Joe   User ", ""}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string twits(reinterpret_cast<const char*>(data), size);
  fuzz::FreshBoard();
  fuzz::Put("DE_TWIT.DAT", twits);
  for (int k = 0; k < 3; ++k) fuzz::Put("MAIL/" + std::to_string(k + 2) + ".MSG", StoredMessage(Messages[k].from, Messages[k].to));
  const auto failure = fuzz::RunEchoOnOneBoard(0, [] {
    echo::State().settings.DeleteTwits = true;
    echo::LoadTwitFile();
    fuzz::Expect(echo::State().settings.DeleteTwits, "an existing twit file did not load");
    // Board numbers outside the walk's range are looked up too.
    bbs::MessageHeader header{};
    header.FromUpper = "BOB";
    header.ToUpper = "ALL";
    for (std::int16_t board : {std::int16_t{-32768}, std::int16_t{0}, std::int16_t{1}, std::int16_t{32767}}) {
      (void)echo::TwitMatch(echo::State().twits, header, board);
    }
    echo::Toss();
  });
  const bool ended = failure.has_value();
  if (ended) {
    fuzz::Expect(failure->number == host::dos::ShortRead && size < sizeof(echo::TwitRecord), "loading the twit file failed");
  }
  fuzz::Expect(fuzz::Get("DE_TWIT.DAT") == twits, "DE_TWIT.DAT was changed");
  if (ended) return 0;

  // The stored senders are a subsequence of the three, in order.
  const std::string mix = fuzz::Get("MSGS/GENERAL.MIX");
  const std::string brd = fuzz::Get("MSGS/GENERAL.BRD");
  const char* upper[] = {"BOB SMITH", "ANN JONES", "JOE USER"};
  std::size_t next = 0;
  std::size_t stored = 0;
  for (std::size_t k = 0; k * sizeof(bbs::MessageIndexRecord) < mix.size(); ++k) {
    bbs::MessageIndexRecord record;
    std::memcpy(&record, mix.data() + k * sizeof record, sizeof record);
    if (record.IsEmpty()) break;
    ++stored;
    fuzz::Expect(record.MsgNumber.get() == stored, "tossed messages are not numbered one after the other");
    const auto at = static_cast<std::size_t>(record.HeaderPos.get());
    fuzz::Expect(at + sizeof(bbs::MessageHeader) <= brd.size(), "an index record points past the message file");
    bbs::MessageHeader storedHeader;
    std::memcpy(&storedHeader, brd.data() + at, sizeof storedHeader);
    while (next < 3 && storedHeader.FromUpper.view() != upper[next]) ++next;
    fuzz::Expect(next < 3, "a stored message is none of the tossed ones, or out of order");
    ++next;
  }
  fuzz::Expect(stored <= 3, "more messages stored than tossed");
  return 0;
}
