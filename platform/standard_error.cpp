// Reports on standard error, written whole in one call so that lines of two programs sharing a
// log do not interleave.
#include "platform/standard_error.h"

#include <string>

#include "platform/posix_calls.h"

namespace host {

void ReportOnStandardError(std::string_view line) {
  std::string text(line);
  text += '\n';
  (void)posix::Write(2, text.data(), text.size());
}

}  // namespace host
