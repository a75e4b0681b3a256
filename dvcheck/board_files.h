// The board as the check sees it: DRAVELON.CFG and the folders it names, and the one way every
// check reaches a file: mapped to a host path, looked at (a link, a non-regular file) and opened
// without a lock, without waiting and without moving its access time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/system_config.h"
#include "dvcheck/findings.h"
#include "echomail/echo_records.h"
#include "platform/quiet_files.h"

namespace check {

// Which program writes into a folder or a file, for the repair text ("dvu MAINT").
struct Writers {
  std::string programs;   // empty: only read
};

struct Board {
  std::string configHostPath;
  bbs::SystemConfig config;
  std::optional<echo::NetworkRecord> network;   // when NETWORK.DAT is there and whole
  std::vector<echo::BoardRecord> boards;        // MBOARDS.DAT's whole records
};

// The host path of a DOS path, or nothing after a finding: a drive that is not mapped. The
// finding names dosName (the file or setting the path comes from).
std::optional<std::string> HostPathOf(Findings& findings, const std::string& dosName, const std::string& dosPath);

// A folder that a setting names: mapped, there, a folder, and writable by the running user when
// a program writes there (writers.programs not empty). Nothing when it cannot be used.
std::optional<std::string> CheckFolder(Findings& findings, const std::string& dosName, const std::string& dosPath,
                                       const Writers& writers);

enum class Presence { Required, Optional };

// A board file opened for reading: a link failing the owner rule and a non-regular file are
// errors; a missing file is an error only when required (whoBreaks says which run fails). When
// a program writes the file (writers not empty), one that is read-only (its owner write bit
// clear, DOS's read-only attribute) or that the running user cannot write is an error too.
std::optional<host::QuietReader> OpenBoardFile(Findings& findings, const std::string& dosName,
                                               const std::string& hostPath, Presence presence,
                                               const std::string& whoBreaks, const Writers& writers = {});

// The same test for a name found in a folder: a link failing the owner rule or a non-regular
// entry where a file is expected is an error. True when the file may be used.
bool UsableFile(Findings& findings, const std::string& dosName, const std::string& hostPath,
                const host::Inspection& found, const std::string& whoBreaks);

// folder + "/" + name, with one slash.
std::string JoinHost(const std::string& folder, const std::string& name);

}  // namespace check
