// dvcheck: one read-only look at a whole board, its setup and its mail link, for the sysop and
// for a monitoring system: one line a finding, a summary, the status of a monitoring check.
#include <iostream>
#include <string>
#include <string_view>

#include "dvcheck/echomail_areas.h"
#include "dvcheck/findings.h"
#include "dvcheck/message_bases.h"
#include "dvcheck/record_files.h"
#include "dvcheck/setup.h"
#include "platform/process.h"
#include "platform/program_info.h"

namespace {

// Reads the command line, loads the board and runs the checks one after another, each given the
// same Findings to add to. The results are printed after the last check; the form chosen on the
// command line decides only the output, and the exit status comes from the same findings.
constexpr const char* Usage =
    "Usage: dvcheck [--json | --summary]\n"
    "       dvcheck --help | --version\n"
    "Checks the board whose home is $DBBS (else the current folder), read-only: it\n"
    "writes nothing, takes no lock and waits for nothing. One line a finding\n"
    "(error: or warning:, the DOS name, the host path, what is wrong, what a repair\n"
    "would do), then a summary line.\n"
    "  --json     one JSON object a finding, then one for the summary\n"
    "  --summary  the summary line alone\n"
    "Exit status: 0 nothing found, 1 warnings only, 2 errors, 3 no board to check.\n"
    "Drives: DRAVELON_DRIVE_<letter>. See dvcheck(1) and docs/dvcheck.md.\n";

enum class Output { Lines, Json, Summary };

int Check(Output output) {
  std::string why;
  std::optional<check::Board> board = check::LoadBoard(why);
  if (!board) {
    // --summary gets the text form here, as UnknownText is a single line already.
    std::cout << (output == Output::Json ? check::UnknownJson(why) : check::UnknownText(why));
    return check::StatusUnknown;
  }
  check::Findings findings;
  check::CheckSetup(*board, findings);
  check::CheckRecordFiles(findings);
  check::CheckUserIndex(findings);
  check::CheckListings(*board, findings);
  check::CheckMessageBases(*board, findings);
  // The order matters here: the folders mapped by this check are what CheckCrashmailAreas compares
  // with the prefs.
  const std::vector<check::EchoArea> areas = check::CheckEchomailAreas(*board, findings);
  check::CheckCrashmailAreas(areas, findings);
  switch (output) {
    case Output::Json: std::cout << findings.Json(); break;
    case Output::Summary: std::cout << findings.Summary() << "\n"; break;
    case Output::Lines: std::cout << findings.Text(); break;
  }
  std::cout.flush();
  return findings.ExitStatus();
}

}  // namespace

int main(int argc, char** argv) {
  // Help and version are answered before the other arguments are looked at; 1 means here that the
  // output could not be written, not that there were warnings.
  switch (host::InfoRequested(argc, argv)) {
    case host::InfoRequest::Help: return host::WriteToStandardOutput(Usage) ? 0 : 1;
    case host::InfoRequest::Version: return host::WriteToStandardOutput(host::VersionLine("dvcheck")) ? 0 : 1;
    case host::InfoRequest::None: break;
  }
  host::SetArguments(argc, argv);
  Output output = Output::Lines;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // The last of --json and --summary wins.
    if (argument == "--json") output = Output::Json;
    else if (argument == "--summary") output = Output::Summary;
    else {
      std::cerr << "dvcheck: unknown argument " << argument << " (dvcheck --help lists them)\n";
      // 3 rather than 1 or 2, which a monitoring system would take for warnings or errors of the
      // board.
      return check::StatusUnknown;
    }
  }
  return Check(output);
}
