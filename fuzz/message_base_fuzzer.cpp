// A message base (".MIX" index and ".BRD" message file) through SCAN and then TOSS with -X, which
// takes the exported messages back in. Used index slots keep every byte but the echoed bit, the
// old message file stays the start of the new one, and every exported file is a stored message.
// Input: the board's BoardFlags (16 bits), part GENERAL.MIX, the rest GENERAL.BRD.
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <string>

#include "common/message_records.h"
#include "echomail/scan.h"
#include "echomail/toss.h"
#include "fuzz/echo_board.h"

namespace {

constexpr std::size_t SlotSize = sizeof(bbs::MessageIndexRecord);
constexpr std::size_t FlagsOffset = 21;

void CheckIndex(const std::string& before, const std::string& after) {
  const std::size_t slots = before.size() / SlotSize;
  fuzz::Expect(after.size() >= slots * SlotSize, "the index lost records");
  for (std::size_t k = 0; k < slots; ++k) {
    bbs::MessageIndexRecord old;
    std::memcpy(&old, before.data() + k * SlotSize, SlotSize);
    if (old.IsEmpty()) continue;
    for (std::size_t b = 0; b < SlotSize; ++b) {
      const auto was = static_cast<std::uint8_t>(before[k * SlotSize + b]);
      const auto now = static_cast<std::uint8_t>(after[k * SlotSize + b]);
      if (b == FlagsOffset) {
        fuzz::Expect((now | bbs::msgflag::Echoed) == (was | bbs::msgflag::Echoed), "a flag other than echoed changed");
      } else {
        fuzz::Expect(now == was, "a used index slot was overwritten");
      }
    }
  }
}

void CheckExported() {
  for (const auto& entry : std::filesystem::directory_iterator("MAIL")) {
    const std::string name = entry.path().filename().string();
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    if (upper == "HI-WATER.MRK") continue;
    const std::string bytes = fuzz::Get("MAIL/" + name);
    fuzz::Expect(bytes.size() >= 190 + 2, "an exported file is shorter than a header");
    fuzz::Expect(bytes.back() == '\0', "an exported file does not end in NUL");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::uint16_t flags = input.Word();
  const std::string mix = input.Part();
  const std::string brd = input.Rest();
  fuzz::FreshBoard();
  fuzz::Put("MSGS/GENERAL.MIX", mix);
  fuzz::Put("MSGS/GENERAL.BRD", brd);
  // A damaged base may end the run; what was written before must still hold.
  (void)fuzz::RunEchoOnOneBoard(flags, [] {
    echo::Scan();
    CheckExported();
    echo::State().settings.IgnoreHiWater = true;
    echo::Toss();
  });
  const std::string brdAfter = fuzz::Get("MSGS/GENERAL.BRD");
  fuzz::Expect(brdAfter.compare(0, brd.size(), brd) == 0, "the old messages of the .BRD file were changed");
  CheckIndex(mix, fuzz::Get("MSGS/GENERAL.MIX"));
  return 0;
}
