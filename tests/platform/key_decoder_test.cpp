/*
 * Feeds bytes with made-up times to the key decoder and compares the PC keys that come out. The
 * table tests run whole byte strings through a fresh decoder for both modes, ending with Finish so
 * that held bytes are settled before the keys are drained. The timing tests call Feed and Tick
 * themselves, because there the gap between bytes decides whether an ESC starts a sequence or is a
 * key. The last test sends pseudo-random bytes and checks that nothing stays waiting.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::Key;
using host::KeyDecoder;
namespace scan = host::scan;

// An extended key has character 0 and carries its scan code in the second field; a character key
// is the reverse.
Key Ext(std::uint8_t s) { return Key{0, s}; }
Key Ch(std::uint8_t c) { return Key{c, 0}; }

// Takes keys out until none is ready, so a second call on the same decoder returns just the keys
// made since the first.
std::vector<Key> Drain(KeyDecoder& decoder) {
  std::vector<Key> keys;
  while (auto key = decoder.NextKey()) keys.push_back(*key);
  return keys;
}

// All bytes at one moment, as a terminal sends a sequence or a script holds it.
std::vector<Key> Decode(const std::string& bytes, KeyDecoder::Mode mode = KeyDecoder::Mode::Terminal) {
  KeyDecoder decoder(mode);
  // With equal times the escape timeout cannot run out between bytes, so a trailing ESC is settled
  // by Finish: "a" and ESC give 'a' and 27.
  for (char byte : bytes) decoder.Feed(static_cast<std::uint8_t>(byte), 1000);
  decoder.Finish();
  return Drain(decoder);
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<Key> keys;
};

TEST(KeyDecoder, TerminalSequences_BecomePcKeys) {
  const std::vector<Case> cases = {
      {"arrows CSI", "\x1b[A\x1b[B\x1b[D\x1b[C", {Ext(scan::Up), Ext(scan::Down), Ext(scan::Left), Ext(scan::Right)}},
      {"arrows SS3", "\x1bOA\x1bOB\x1bOD\x1bOC", {Ext(scan::Up), Ext(scan::Down), Ext(scan::Left), Ext(scan::Right)}},
      {"home", "\x1b[H\x1bOH\x1b[1~\x1b[7~", {Ext(scan::Home), Ext(scan::Home), Ext(scan::Home), Ext(scan::Home)}},
      {"end", "\x1b[F\x1bOF\x1b[4~\x1b[8~", {Ext(scan::End), Ext(scan::End), Ext(scan::End), Ext(scan::End)}},
      {"ins del", "\x1b[2~\x1b[3~", {Ext(scan::Insert), Ext(scan::Delete)}},
      {"ctrl", "\x1b[1;5D\x1b[1;5C\x1b[1;5F", {Ext(scan::CtrlLeft), Ext(scan::CtrlRight), Ext(scan::CtrlEnd)}},
      {"enter and ctrl+j", "\r\n", {Ch(13), Ch(10)}},
      {"backspace", std::string("\x7f\x08", 2), {Ch(8), Ch(8)}},
      {"letters", "aQ 9", {Ch('a'), Ch('Q'), Ch(' '), Ch('9')}},
      {"control keys", "\x01\x09\x1a", {Ch(1), Ch(9), Ch(26)}},
      {"unknown dropped whole", "\x1b[5~x\x1b[1;2A\x1b[?1;2cy\x1bOPz\x1b[[A\x1b[[E", {Ch('x'), Ch('y'), Ch('z')}},
      {"esc then a letter", "\x1bq", {Ch(27), Ch('q')}},
      {"esc esc arrow", "\x1b\x1b[A", {Ch(27), Ext(scan::Up)}},
      {"broken sequence", "\x1b[1\rx", {Ch(13), Ch('x')}},
      {"lone esc at the end", "a\x1b", {Ch('a'), Ch(27)}},
      {"unfinished at the end", "\x1b[1", {Ch(27), Ch('['), Ch('1')}},
      {"utf-8 to cp437", "\xc3\xa9\xe2\x94\x80\xe2\x82\xac!", {Ch(0x82), Ch(0xC4), Ch('!')}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoder, ScriptedInput_LfIsEnterAndCrLfIsOneEnter) {
  // In this mode an LF right after a CR adds no key: CR, CR LF, LF makes three Enters from four
  // bytes. UTF-8 is not translated here, so C3 A9 stays two keys.
  const auto script = KeyDecoder::Mode::LfIsEnter;
  const std::vector<Case> cases = {
      {"lf", "a\nb", {Ch('a'), Ch(13), Ch('b')}},
      {"cr lf", "a\r\nb", {Ch('a'), Ch(13), Ch('b')}},
      {"cr cr lf lf", "\r\r\n\n", {Ch(13), Ch(13), Ch(13)}},
      {"sequences too", "\x1b[A\x1b[3~\x1b", {Ext(scan::Up), Ext(scan::Delete), Ch(27)}},
      {"bytes as they are", "\xc3\xa9", {Ch(0xC3), Ch(0xA9)}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes, script), c.keys) << c.name;
}

TEST(KeyDecoder, SplitSequence_WithinTheTimeoutIsOneKey) {
  KeyDecoder decoder;
  decoder.Feed(0x1b, 0);
  decoder.Tick(20);
  EXPECT_FALSE(decoder.HasKey());
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed('[', 30);
  decoder.Feed('3', 40);
  decoder.Feed('~', 45);
  EXPECT_EQ(Drain(decoder), (std::vector<Key>{Ext(scan::Delete)}));
  EXPECT_FALSE(decoder.Pending());
}

TEST(KeyDecoder, LoneEsc_IsAKeyOnceTheTimeoutHasPassed) {
  KeyDecoder decoder;
  decoder.Feed('x', 0);
  decoder.Feed(0x1b, 100);
  // One millisecond short of the timeout the ESC is still held and only 'x' comes out; at exactly
  // the timeout it becomes a key.
  decoder.Tick(100 + KeyDecoder::EscapeTimeoutMs - 1);
  EXPECT_EQ(Drain(decoder), (std::vector<Key>{Ch('x')}));
  decoder.Tick(100 + KeyDecoder::EscapeTimeoutMs);
  EXPECT_EQ(Drain(decoder), (std::vector<Key>{Ch(27)}));

  // An ESC whose sequence came too late: Esc, then the late bytes as keys of their own.
  decoder.Feed(0x1b, 500);
  // No Tick comes between, so Feed itself has to compare the times and give up the old ESC before
  // it takes the '['.
  decoder.Feed('[', 500 + KeyDecoder::EscapeTimeoutMs);
  decoder.Feed('A', 500 + KeyDecoder::EscapeTimeoutMs);
  EXPECT_EQ(Drain(decoder), (std::vector<Key>{Ch(27), Ch('['), Ch('A')}));
}

// Line noise of every kind: nothing is held after the end, and the next byte is a key again.
TEST(KeyDecoder, RandomBytes_LeaveNothingPendingAtTheEnd) {
  for (auto mode : {KeyDecoder::Mode::Terminal, KeyDecoder::Mode::LfIsEnter}) {
    KeyDecoder decoder(mode);
    // A fixed seed makes each run send the same bytes, so a failure can be repeated.
    std::uint32_t seed = 12345;
    long now = 0;
    for (int i = 0; i < 20000; ++i) {
      seed = seed * 1103515245u + 12345u;
      // The top byte is used because the low bits of such a generator repeat after a short period.
      const auto byte = static_cast<std::uint8_t>(seed >> 24);
      // The clock jumps 60 ms on about one step in three and otherwise stands still, so gaps fall
      // inside sequences as well as between them.
      now += (seed >> 8) % 3 == 0 ? 60 : 0;
      decoder.Feed(i % 7 == 0 ? 0x1b : byte, now);
      Drain(decoder);
    }
    decoder.Finish();
    Drain(decoder);
    EXPECT_FALSE(decoder.Pending());
    decoder.Feed('z', now + 1);
    EXPECT_EQ(Drain(decoder), (std::vector<Key>{Ch('z')}));
  }
}

}  // namespace
