// d_echo's reports while another program holds a board's message base: the retry line and the abort.
#include "echomail/sharing_retry.h"

#include <cstdint>
#include <memory>
#include <string>

#include "echomail/echo_state.h"
#include "echomail/program_end.h"
#include "platform/console.h"

namespace echo {

bbs::ExclusiveOpen SharingRetryReports() {
  namespace con = host::console;
  struct Cursor {
    int column = 1;
    int row = 1;
    std::uint8_t attribute = 7;
    int attempts = 0;
  };
  auto saved = std::make_shared<Cursor>();
  bbs::ExclusiveOpen how;
  how.retrying = [saved](int attempt) {
    if (attempt == 1) {
      *saved = Cursor{con::WhereX(), con::WhereY(), con::Attribute(), 0};
      con::NewLine();
    }
    saved->attempts = attempt;
    con::GotoXY(1, con::WhereY());
    con::SetForeground(14);
    con::Write("File sharing error.  Retrying: " + std::to_string(attempt));
  };
  how.retried = [saved](bool conflictStayed) {
    con::GotoXY(1, con::WhereY());
    con::ClearToEndOfLine();
    if (conflictStayed) return;
    con::GotoXY(saved->column, saved->row);
    con::SetAttribute(saved->attribute);
    // The screen's retry line is gone; a transcript keeps what the run waited for. Each try
    // waits a quarter second.
    const int tenths = (saved->attempts * bbs::SharingRetryWaitMs + 50) / 100;
    con::TranscriptNote("   File sharing: waited " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
                        " s (" + std::to_string(saved->attempts) + " tries) for another program to let board " +
                        State().board.BaseFileName.str() + " go");
    saved->attempts = 0;
  };
  how.gaveUp = [](bbs::BaseFile file, const std::string& fileName) {
    con::SetForeground(12);
    con::Write(file == bbs::BaseFile::Index ? "Unable to open board index, aborting..."
                                            : "Unable to open board file, aborting...");
    FatalOpenError(fileName);
  };
  return how;
}

}  // namespace echo
