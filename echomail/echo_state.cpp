// d_echo's program-wide state, kept in this one place.
#include "echomail/echo_state.h"

#include "platform/process.h"

namespace echo {

ProgramState& State() {
  static ProgramState state;
  return state;
}

void SetOpenMode(std::uint8_t access, std::uint8_t sharing) {
  std::uint8_t mode = access;
  if (host::DosMajorVersion >= 3) mode = static_cast<std::uint8_t>(mode + (sharing << 4));
  State().openMode = host::OpenMode::FromDosByte(mode);
}

}  // namespace echo
