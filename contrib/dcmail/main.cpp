// dcmail: crashmail as d_echo's mail processor. "dcmail toss" is the pre-processor command
// (crashmail tosses inbound mail into the *.msg areas), "dcmail scan" the post-processor command
// (what d_echo exported made ready, then crashmail packs it).
#include <iostream>
#include <string>

#include "contrib/dcmail/prepare.h"
#include "contrib/dcmail/report.h"
#include "contrib/dcmail/settings.h"
#include "contrib/dcmail/toss_end.h"
#include "platform/file_holders.h"
#include "platform/process.h"
#include "platform/program_run.h"

#ifndef DRAVELON_VERSION
#error "DRAVELON_VERSION comes from CMake"
#endif

namespace {

// Runs one dcmail command and turns its result into the exit status: 0 when all went well, 1 when
// part of the work failed, 2 when the command or settings stopped it first. Run answers help and
// version without any settings, refuses unknown commands, and only then loads the settings the
// other commands share. Toss and Scan both look up crashmail before they touch a message, then
// wrap one crashmail run in dcmail's own step: after it for toss, before it for scan. A failure in
// one step is remembered but does not skip the other.
constexpr const char* Usage =
    "Usage: dcmail toss     crashmail TOSS, its new messages made ready for d_echo (pre-processor command)\n"
    "       dcmail scan     d_echo's exported messages made ready, then crashmail SCAN (post-processor command)\n"
    "       dcmail prepare  only make d_echo's exported messages ready for crashmail\n"
    "       dcmail areas    list the *.msg areas of the crashmail prefs file\n"
    "       dcmail --help | --version\n"
    "Settings: $DCMAIL_SETTINGS, else dcmail.cfg in the board's home ($DBBS). See dcmail(1).\n";

// Runs crashmail once with the command; false (reported) when it cannot run or fails.
bool RunCrashmail(const dcmail::Settings& settings, const std::string& program, const char* command) {
  // Crashmail gets three arguments: the word SETTINGS, the prefs file, and the command word such
  // as TOSS.
  host::ProgramOutcome outcome = host::RunProgram(program, {"SETTINGS", settings.prefsFile, command}, settings.quiet);
  if (!outcome.started) {
    dcmail::Problem("crashmail " + program + " could not be started");
    return false;
  }
  // A program that started can still fail: any status but 0 counts, and the report names program
  // and prefs file so the run can be repeated by hand.
  if (outcome.exitStatus != 0) {
    dcmail::Problem("crashmail " + std::string(command) + " ended with status " + std::to_string(outcome.exitStatus) +
                    " (" + program + ", prefs " + settings.prefsFile + ")");
    return false;
  }
  return true;
}

int Toss(const dcmail::Settings& settings) {
  std::optional<std::string> program = dcmail::CrashmailProgram(settings);
  if (!program) return dcmail::SettingsFailed;
  // Must be taken before crashmail runs: these numbers are the only way EndTossedMessages can tell
  // new messages from old ones.
  std::vector<std::int64_t> before = dcmail::HighestNumbers(settings);
  bool ok = RunCrashmail(settings, *program, "TOSS");
  // Done even after crashmail failed, as it may have written some messages before it stopped.
  if (!dcmail::EndTossedMessages(settings, before)) ok = false;
  return ok ? 0 : dcmail::WorkFailed;
}

int Scan(const dcmail::Settings& settings) {
  std::optional<std::string> program = dcmail::CrashmailProgram(settings);
  if (!program) return dcmail::SettingsFailed;
  // A failed export does not stop the scan: those that were made ready can still be packed, and
  // the status becomes 1.
  bool ok = dcmail::PrepareExports(settings);
  if (!RunCrashmail(settings, *program, "SCAN")) ok = false;
  return ok ? 0 : dcmail::WorkFailed;
}

int Run(const std::string& command) {
  if (command == "--help" || command == "-h") {
    std::cout << Usage;
    return 0;
  }
  if (command == "--version") {
    std::cout << "dcmail " DRAVELON_VERSION "\n";
    return 0;
  }
  // Checked before the settings are loaded, so a mistyped command is reported as such even where
  // no settings exist.
  if (command != "toss" && command != "scan" && command != "prepare" && command != "areas") {
    dcmail::Problem(command.empty() ? std::string("no command given (dcmail --help lists them)")
                                    : "unknown command " + command + " (dcmail --help lists them)");
    return dcmail::SettingsFailed;
  }
  std::optional<dcmail::Settings> settings = dcmail::LoadSettings();
  if (!settings) return dcmail::SettingsFailed;
  host::HolderScan scan;   // /proc read once for the command's files, not once per message
  if (command == "toss") return Toss(*settings);
  if (command == "scan") return Scan(*settings);
  if (command == "prepare") return dcmail::PrepareExports(*settings) ? 0 : dcmail::WorkFailed;
  // Only "areas" is left here. It prints tag, AKA and directory separated by tabs, one area a
  // line, and does not need crashmail to be found.
  for (const dcmail::MessageArea& area : settings->prefs.areas) {
    std::cout << area.tag << '\t' << area.aka << '\t' << area.directory << '\n';
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  host::SetArguments(argc, argv);
  int status = Run(host::Argument(1));
  std::cout.flush();
  return status;
}
