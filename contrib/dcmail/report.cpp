// dcmail's progress lines and failure reports.
#include "contrib/dcmail/report.h"

#include <iostream>

#include "contrib/dcmail/shown_text.h"

#include "platform/standard_error.h"

namespace dcmail {

// SafeText draws control bytes as glyphs, a newline in the text among them, so one call stays one
// line.
void Say(std::string_view text) { std::cout << "   dcmail: " << SafeText(text) << '\n'; }

void Problem(std::string_view text) {
  // Progress still buffered goes out first, so that the failure appears after the lines that led
  // up to it.
  std::cout.flush();
  host::ReportOnStandardError("   *** dcmail: " + SafeText(text));
}

std::string Reason(host::DosError error) {
  switch (error) {
    case host::dos::FileNotFound:
    case host::dos::PathNotFound: return "not found";
    case host::dos::AccessDenied: return "access denied";
    case host::dos::WriteFault: return "write failed, disk full?";
    // ReadWholeFile also gives this code for a file above its maxBytes, hence the wording.
    case host::dos::NotEnoughMemory: return "too large to be read";
    default: return "error " + std::to_string(error);
  }
}

}  // namespace dcmail
