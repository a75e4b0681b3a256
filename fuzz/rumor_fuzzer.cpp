// RUMOR.DAT through 1EDIT driven by fuzzed keys. Without an Edit, Add or Delete key the file stays
// byte for byte as it was; a saved file holds whole oneliners only, every one within its capacity.
// Input: part the keys typed, the rest RUMOR.DAT.
#include <string>

#include "fuzz/dvu_board.h"
#include "fuzz/fuzz_support.h"
#include "utilities/oneliners/oneliner_list.h"
#include "utilities/oneliners/pipe_colours.h"
#include "utilities/shell/dvu_state.h"
#include "utilities/shell/functions.h"

namespace {

bool MayChange(const std::string& keys) {
  return keys.find_first_of("EeAaDd") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::string keys = input.Part();
  const std::string rumors = input.Rest();
  fuzz::FreshBoard();
  fuzz::Put("DATA/RUMOR.DAT", rumors);
  fuzz::ResetDvu();
  const bool ended = fuzz::RunOnConsole([&] {
                       // Every oneliner shown in colour, as paging through them would.
                       const dvu::OnelinerList list = dvu::OnelinerList::FromBytes(rumors);
                       for (int k = 1; k <= list.Count(); ++k) dvu::WritePipeCoded(list.At(k).view());
                       dvu::OneEdit();
                     }, keys).has_value();
  fuzz::Expect(!ended, "1EDIT ended with a run-time failure");
  const std::string after = fuzz::Get("DATA/RUMOR.DAT");
  if (!MayChange(keys)) {
    fuzz::Expect(after == rumors, "RUMOR.DAT changed without an edit");
    return 0;
  }
  if (after == rumors) return 0;
  fuzz::Expect(after.size() % sizeof(dvu::Oneliner) == 0, "a saved RUMOR.DAT ends in a partial oneliner");
  // Oneliners not edited are carried through as read; an edited one is within its capacity.
  const std::size_t record = sizeof(dvu::Oneliner);
  for (std::size_t at = 0; at < after.size(); at += record) {
    const std::string oneliner = after.substr(at, record);
    bool carried = false;
    for (std::size_t old = 0; old + record <= rumors.size() && !carried; old += record) {
      carried = rumors.compare(old, record, oneliner) == 0;
    }
    fuzz::Expect(carried || static_cast<std::uint8_t>(oneliner[0]) <= 65, "a saved oneliner is longer than 65");
  }
  return 0;
}
