// Reaching the board's files for the check: drive mapping, kind of each name, quiet opens.
#include "dvcheck/board_files.h"

#include "platform/ascii_case.h"
#include "platform/dos_path.h"
#include "platform/process.h"

namespace check {

// "/bbs" and "/bbs/" with the name "X.DAT" both give "/bbs/X.DAT". An empty folder gives the bare
// name, not a path from the root.
std::string JoinHost(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Each way to fail adds one finding and returns nothing, so a caller need not report it again. The
// drive is looked at before the general mapping because only then can the finding name the
// variable to set.
std::optional<std::string> HostPathOf(Findings& findings, const std::string& dosName, const std::string& dosPath) {
  if (dosPath.size() >= 2 && dosPath[1] == ':') {
    // The variable's name ends in a capital letter, so "c:\bbs" and "C:\bbs" both look up
    // DRAVELON_DRIVE_C. A variable that is set but empty counts as not mapped.
    const char letter = host::UpperAscii(dosPath[0]);
    const std::string variable = std::string("DRAVELON_DRIVE_") + letter;
    if (host::Environment(variable).empty()) {
      findings.Error(dosName, dosPath, std::string("drive ") + letter + ": is not mapped to a host folder",
                     "set " + variable + " to the folder that stands for " + letter + ": in the environment of every run");
      return std::nullopt;
    }
  }
  // A std::string can carry a NUL, but the system's file calls stop reading a name there and would
  // reach a different file.
  if (dosPath.find('\0') != std::string::npos) {
    findings.Error(dosName, dosPath, "the path holds a NUL byte and names no file", "write the path again in its setting");
    return std::nullopt;
  }
  host::Result<std::string> hostPath = host::ToHostPath(dosPath);
  if (!hostPath.ok()) {
    findings.Error(dosName, dosPath, "the path cannot be mapped to the host (DOS error " + std::to_string(hostPath.error()) + ")",
                   "correct the path in its setting");
    return std::nullopt;
  }
  return hostPath.value();
}

// Returns the host path when the folder can at least be looked into. A missing folder, a wrong
// kind or a refused link ends the check with one finding and no path, while missing write
// permission is reported and the path is still returned.
std::optional<std::string> CheckFolder(Findings& findings, const std::string& dosName, const std::string& dosPath,
                                       const Writers& writers) {
  std::optional<std::string> hostPath = HostPathOf(findings, dosName, dosPath);
  if (!hostPath) return std::nullopt;
  const std::string shown = dosPath + " = " + *hostPath;
  const host::Inspection found = host::Inspect(*hostPath);
  // Empty writers.programs means that no program writes here: the findings then speak of the
  // programs that read the folder, and the write test below is left out.
  const std::string breaks = "runs of " + (writers.programs.empty() ? std::string("the programs that read it") : writers.programs);
  // targetKind is the kind of what the name leads to, so a symbolic link to nothing is also
  // reported as a missing folder.
  if (found.targetKind == host::EntryKind::Missing) {
    findings.Error(dosName, shown, "the folder is not there",
                   "create it, or correct the path (a mount, a drive variable); " + breaks + " fail without it");
    return std::nullopt;
  }
  if (found.targetKind != host::EntryKind::Directory) {
    findings.Error(dosName, shown, "this is no folder", "put the folder there or correct the path; " + breaks + " fail");
    return std::nullopt;
  }
  if (!found.linkAllowed) {
    findings.Error(dosName, shown, "a symbolic link whose owner (uid " + std::to_string(found.linkOwner) +
                   ") does not own its target (uid " + std::to_string(found.targetOwner) + ")",
                   "replace the link by the folder, or give link and target one owner; " + breaks + " refuse it");
    return std::nullopt;
  }
  // There is no return after this finding, since a folder that cannot be written can still have
  // its files checked.
  if (!writers.programs.empty() && !host::WritableByRunningUser(*hostPath)) {
    findings.Error(dosName, shown, "the running user cannot write in this folder",
                   "give the board's user write permission (chown/chmod) or run as that user; runs of " + writers.programs +
                       " fail at their first write");
  }
  return hostPath;
}

// Reports the first obstacle only. The caller must have dealt with a name that does not exist,
// because the last test tells a folder from everything else and would call a missing file a FIFO,
// device or socket.
bool UsableFile(Findings& findings, const std::string& dosName, const std::string& hostPath,
                const host::Inspection& found, const std::string& whoBreaks) {
  if (found.kind == host::EntryKind::SymbolicLink && !found.linkAllowed) {
    findings.Error(dosName, hostPath, "a symbolic link whose owner (uid " + std::to_string(found.linkOwner) +
                   ") does not own its target (uid " + std::to_string(found.targetOwner) + "): it is refused (DOS error 5)",
                   "replace the link by the file it should be, or give link and target one owner; runs of " + whoBreaks +
                       " cannot use it");
    return false;
  }
  // kind describes the name itself and targetKind what it leads to; together they tell a dangling
  // link from a missing file. This has to come before the test for a regular file, which would
  // describe the link wrongly.
  if (found.kind == host::EntryKind::SymbolicLink && found.targetKind == host::EntryKind::Missing) {
    findings.Error(dosName, hostPath, "a symbolic link to nothing",
                   "remove the link or put its target back; runs of " + whoBreaks + " cannot use it");
    return false;
  }
  if (found.targetKind != host::EntryKind::Regular) {
    findings.Error(dosName, hostPath,
                   found.targetKind == host::EntryKind::Directory ? "a folder where a file is expected"
                                                                   : "a FIFO, device or socket where a file is expected",
                   "remove it (or move it away) so the file can be there; runs of " + whoBreaks + " refuse it (DOS error 5)");
    return false;
  }
  return true;
}

// Gives an open reader or nothing. Nothing does not always mean a finding was made: a file that is
// absent and not Required is passed over in silence, so a caller that needs to know must not count
// on a report.
std::optional<host::QuietReader> OpenBoardFile(Findings& findings, const std::string& dosName,
                                               const std::string& hostPath, Presence presence,
                                               const std::string& whoBreaks, const Writers& writers) {
  const host::Inspection found = host::Inspect(hostPath);
  // Only a name that is itself absent ends here. A link to nothing has the kind SymbolicLink and
  // goes on to UsableFile, so it is reported even for an optional file.
  if (found.kind == host::EntryKind::Missing) {
    if (presence == Presence::Required) {
      findings.Error(dosName, hostPath, "the file is not there", "restore it from a backup; runs of " + whoBreaks + " cannot start without it");
    }
    return std::nullopt;
  }
  if (!UsableFile(findings, dosName, hostPath, found, whoBreaks)) return std::nullopt;
  // Write problems are reported without returning, so the contents can still be checked. One file
  // can therefore get two findings, one for writing and one for reading.
  if (!writers.programs.empty()) {
    // The read-only attribute is tested first and excludes the permission test, so a file gets a
    // single write finding, with the remedy that fits its cause.
    if ((found.attributes & host::attribute::ReadOnly) != 0) {
      findings.Error(dosName, hostPath, "the file is read-only (its owner write bit is clear)",
                     "chmod u+w it; runs of " + writers.programs + " cannot rewrite it (DOS error 5)");
    } else if (!host::WritableByRunningUser(hostPath)) {
      findings.Error(dosName, hostPath, "the running user cannot write the file",
                     "give the board's user write permission or run as that user; runs of " + writers.programs +
                         " cannot rewrite it (DOS error 5)");
    }
  }
  // Opening comes last, when the name is known to lead to a regular file; what can still fail
  // here, such as a missing read permission, gets its own finding.
  host::Result<host::QuietReader> opened = host::QuietReader::Open(hostPath);
  if (!opened.ok()) {
    findings.Error(dosName, hostPath, "cannot be read (DOS error " + std::to_string(opened.error()) + ")",
                   "give the running user read permission; runs of " + whoBreaks + " fail to open it");
    return std::nullopt;
  }
  return std::move(opened).value();
}

}  // namespace check
