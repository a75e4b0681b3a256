// USERS.IDX and the private mail base through DELEMAIL. The index and the message file are only
// read; in the mail index only the deleted bit of whole records may be set, and what the index
// gains is empty slots completing its last page.
// Input: part USERS.IDX, part EMAIL.MIX, the rest EMAIL.BRD (a part is a 16-bit length and its bytes).
#include <cstring>
#include <string>

#include "common/message_records.h"
#include "fuzz/dvu_board.h"
#include "fuzz/fuzz_support.h"
#include "utilities/shell/dvu_state.h"
#include "utilities/shell/functions.h"

namespace {

constexpr std::size_t SlotSize = sizeof(bbs::MessageIndexRecord);
constexpr std::size_t FlagsOffset = 21;

bbs::MessageIndexRecord SlotAt(const std::string& file, std::size_t k) {
  bbs::MessageIndexRecord record;
  std::memcpy(&record, file.data() + k * SlotSize, SlotSize);
  return record;
}

void CheckMailIndex(const std::string& before, const std::string& after) {
  const std::size_t slots = before.size() / SlotSize;
  fuzz::Expect(after.size() >= slots * SlotSize, "the mail index lost records");
  fuzz::Expect(after.size() == before.size() || after.size() % SlotSize == 0, "the mail index ends in a partial record");
  for (std::size_t k = 0; k < slots; ++k) {
    for (std::size_t b = 0; b < SlotSize; ++b) {
      const auto was = static_cast<std::uint8_t>(before[k * SlotSize + b]);
      const auto now = static_cast<std::uint8_t>(after[k * SlotSize + b]);
      if (b == FlagsOffset) {
        fuzz::Expect((now & ~bbs::msgflag::Deleted) == (was & ~bbs::msgflag::Deleted), "DELEMAIL changed a flag other than deleted");
      } else {
        fuzz::Expect(now == was, "DELEMAIL changed a mail index record beyond its flags");
      }
    }
  }
  for (std::size_t k = slots; k < after.size() / SlotSize; ++k) {
    fuzz::Expect(SlotAt(after, k).IsEmpty(), "the mail index gained a slot that is not empty");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::string index = input.Part();
  const std::string mix = input.Part();
  const std::string brd = input.Rest();
  fuzz::FreshBoard();
  fuzz::Put("DATA/USERS.IDX", index);
  fuzz::Put("MSGS/EMAIL.MIX", mix);
  fuzz::Put("MSGS/EMAIL.BRD", brd);
  fuzz::ResetDvu();
  // A damaged base may end the run; what was written before must still hold.
  (void)fuzz::RunOnConsole([] { dvu::DelEmail(); });
  fuzz::Expect(fuzz::Get("DATA/USERS.IDX") == index, "USERS.IDX was changed");
  fuzz::Expect(fuzz::Get("MSGS/EMAIL.BRD") == brd, "EMAIL.BRD was changed");
  CheckMailIndex(mix, fuzz::Get("MSGS/EMAIL.MIX"));
  return 0;
}
