// The log file that NETWORK.DAT names: one line per result, a header once per run.
#include "echomail/echo_log.h"

#include <string>

#include "echomail/echo_state.h"
#include "echomail/echo_text.h"
#include "platform/failure.h"
#include "platform/process.h"
#include "platform/text_file.h"

namespace echo {

void LogLine(char mark, std::string_view text) {
  ProgramState& state = State();
  if (state.network.LogFileName.empty() || !state.settings.KeepLog) return;
  host::TextWriter log = host::Check(host::TextWriter::Open(state.network.LogFileName.view(), host::WriteMode::Append));
  if (!state.logHeaderWritten) {
    host::Check(log.WriteLine());
    host::Check(log.WriteLine("----------  " + LogDateText(host::Today())));
    state.logHeaderWritten = true;
  }
  host::Check(log.WriteLine(std::string(1, mark) + " " + ClockText(host::TimeOfDay()) + "  " + std::string(text)));
  host::Check(log.Close());
}

}  // namespace echo
