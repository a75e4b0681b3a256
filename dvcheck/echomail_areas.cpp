// The stored message directories of the echomail boards, one listing of each.
#include "dvcheck/echomail_areas.h"

#include <cstring>
#include <map>

#include "common/pipe_codes.h"
#include "dvcheck/temporaries.h"
#include "echomail/high_water.h"
#include "echomail/stored_messages.h"
#include "platform/dos_path.h"
#include "platform/file.h"

namespace check {
namespace {

// Walks the board records, and for each echomail board maps its folder, lists it once and judges
// the stored messages and the high-water mark from that single listing. What is found about a
// single message file goes first into a local Findings and then through FolderFindings, which
// limits how often one kind of fault is named. The mark is checked after the loop, because it is
// compared with the highest message number the loop finds. The mapped folders are returned as
// EchoArea records, for comparison with crashmail's areas.
constexpr std::int64_t StoredHeaderSize = 190;
// Of each kind of fault in one folder, this many stored messages are named; the rest are counted.
constexpr int NamedPerKind = 10;

// The findings about single files of one folder: the first few of each kind as they are, the
// rest of that kind in one line, so that a folder of 30,000 damaged files gives a readable report.
class FolderFindings {
 public:
  FolderFindings(Findings& findings, std::string folder) : findings_(findings), folder_(std::move(folder)) {}
  // Takes over what a check wrote into its own Findings.
  void Take(const Findings& local) {
    for (const Finding& finding : local.All()) {
      // One kind of fault whatever its numbers: "100 bytes, shorter ..." and "12 bytes, shorter ...".
      std::string key;
      // Cuts the text at the first " (", which drops the board's number and name, and leaves out
      // digits: 12 bytes and 100 bytes, shorter than the 190-byte header, both give the key "
      // bytes, shorter than the -byte stored message header".
      for (char c : finding.what.substr(0, finding.what.find(" ("))) {
        if (c < '0' || c > '9') key += c;
      }
      Kind& kind = kinds_[std::string(finding.severity == Severity::Error ? "e" : "w") + key];
      // From the eleventh on, only the latest finding of the kind is kept, for the destructor to
      // quote.
      if (++kind.count <= NamedPerKind) findings_.Add(finding);
      else kind.last = finding;
    }
  }
  // The closing lines are written when the object goes out of scope, so the Findings it refers to
  // must outlive it. With 13 faults of one kind, ten were passed on and this line reads "3 more
  // files like the 10 above", quoting the thirteenth.
  ~FolderFindings() {
    for (const auto& [key, kind] : kinds_) {
      if (kind.count <= NamedPerKind) continue;
      Finding more = kind.last;
      more.dosName = "*.MSG";
      more.hostPath = folder_;
      more.what = std::to_string(kind.count - NamedPerKind) + " more files like the " + std::to_string(NamedPerKind) +
                  " above, the last " + kind.last.dosName + ": " + kind.last.what;
      findings_.Add(more);
    }
  }
  FolderFindings(const FolderFindings&) = delete;
  FolderFindings& operator=(const FolderFindings&) = delete;

 private:
  struct Kind {
    int count = 0;
    Finding last;
  };
  Findings& findings_;
  std::string folder_;
  std::map<std::string, Kind> kinds_;
};
// The largest value of the std::int16_t that message numbers are held in.
constexpr std::int64_t MaxStoredMessages = 32767;

// Takes .. anywhere in the name, not just as a whole name. The bytes are read as unsigned, since a
// signed char above 0x7F would be negative and pass for a control byte.
bool HasPathCharacters(const std::string& name) {
  if (name.find("..") != std::string::npos) return true;
  for (unsigned char c : name) {
    if (c == '\\' || c == '/' || c == ':' || c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Each test relies on the one before: usable, readable, long enough for a whole record, and only
// then is the number compared. A read-only mark or one in another form is reported without ending
// the check, as its number can still be read. The caller passes a highest of at least 1.
void CheckHighWater(Findings& findings, const std::string& path, const host::Inspection& found, std::int16_t highest,
                    const std::string& boardText) {
  if (!UsableFile(findings, echo::HighWaterFile, path, found, "d_echo TOSS")) return;
  if ((found.attributes & host::attribute::ReadOnly) != 0) {
    findings.Error(echo::HighWaterFile, path, "the mark is read-only (its owner write bit is clear)" + boardText,
                   "chmod u+w it; d_echo TOSS and SCAN cannot move it (DOS error 5)");
  }
  host::Result<std::string> bytes = host::ReadQuietly(path, 4096);
  if (!bytes.ok()) {
    findings.Error(echo::HighWaterFile, path, "cannot be read (DOS error " + std::to_string(bytes.error()) + ")",
                   "give the running user read permission; d_echo TOSS ends with a run-time failure");
    return;
  }
  constexpr std::size_t size = sizeof(echo::HighWaterRecord);
  if (bytes.value().size() < size) {
    findings.Error(echo::HighWaterFile, path,
                   std::to_string(bytes.value().size()) + " bytes, less than the mark's 53-byte record" + boardText,
                   "d_echo RESET writes the mark again from the highest stored message; the toss ends with a run-time failure (#100) meanwhile");
    return;
  }
  echo::HighWaterRecord mark;
  std::memcpy(&mark, bytes.value().data(), size);
  if (bytes.value().size() > size || mark.MarkText.view().substr(0, 7) != "D_Echo ") {
    findings.Warning(echo::HighWaterFile, path, "not in the form d_echo writes (one 53-byte record, its own text)" + boardText,
                     "none needed: d_echo writes the mark whole at its next move of it; d_echo RESET does it now");
  }
  const std::int16_t value = mark.HighWater.get();
  // A mark of 57 over a highest message of 40 would hide new messages 41 to 57; a mark equal to
  // the highest or below it is no fault.
  if (value > highest) {
    findings.Error(echo::HighWaterFile, path,
                   "the mark " + std::to_string(value) + " is above the highest stored message, " + std::to_string(highest) + ".MSG" + boardText,
                   "d_echo RESET sets it to " + std::to_string(highest) + "; until then the toss passes over new messages numbered up to " +
                       std::to_string(value) + " and they are lost");
  }
}

}  // namespace

std::vector<EchoArea> CheckEchomailAreas(const Board& board, Findings& findings) {
  std::vector<EchoArea> areas;
  int number = 0;
  for (const echo::BoardRecord& record : board.boards) {
    // Counted before the type is tested, so number is the record's place among all boards, from 1,
    // and not among the echomail boards.
    ++number;
    if (record.BoardType.get() != echo::EchomailBoard) continue;
    findings.Checked("echomail board", "echomail boards");
    const std::string boardName = bbs::StripPipeCodes(record.BoardName.view());
    const std::string boardText = " (board " + std::to_string(number) + ", " + boardName + ")";
    const std::string directory = record.MsgDirectory.str();
    // The board's folder as the host spells it, for the crashmail AREAs even when it is missing.
    if (std::optional<std::string> mapped = HostPathOf(findings, "MsgDirectory of board " + std::to_string(number) + " " + boardName, directory)) {
      std::string spelled = WithoutTrailingSlash(*mapped);
      areas.push_back({number, boardName, directory, spelled});
    }
    std::optional<std::string> folder = CheckFolder(findings, "MsgDirectory of board " + std::to_string(number) + " " + boardName,
                                                    directory, Writers{"d_echo TOSS, SCAN and PURGE"});
    if (!folder) continue;

    host::Result<std::vector<host::ListedEntry>> listed = host::ListQuietly(*folder, [](std::string_view name) {
      return host::MatchesDosPattern("*.MSG", name) || host::SameDosName(name, echo::HighWaterFile);
    });
    if (!listed.ok()) {
      findings.Error(boardName, *folder, "the stored message folder cannot be listed (DOS error " + std::to_string(listed.error()) + ")",
                     "give the running user read and search permission on it; d_echo cannot toss this board");
      continue;
    }
    std::int16_t highest = 0;
    std::int64_t storedCount = 0;
    const host::ListedEntry* mark = nullptr;
    FolderFindings perFile(findings, *folder);
    for (const host::ListedEntry& entry : listed.value()) {
      // A fresh Findings for each entry, so every way out of this pass has to hand it to perFile
      // or its findings are lost.
      Findings local;
      const std::string path = JoinHost(*folder, entry.name);
      if (HasPathCharacters(entry.name)) {
        local.Warning(entry.name, path, "a name from outside with path characters (\\ / : .. or control bytes)" + boardText,
                         "remove or rename it; the programs take it as a name only, the mail processor may not");
      }
      // Without inspection there are no details to test, so such an entry is neither counted nor
      // numbered.
      if (!entry.inspected) {
        perFile.Take(local);
        continue;
      }
      if (host::SameDosName(entry.name, echo::HighWaterFile)) {
        mark = &entry;
        perFile.Take(local);
        continue;
      }
      // Counted before the tests, so a file that cannot be used still adds to the total held
      // against MaxStoredMessages.
      ++storedCount;
      if (!UsableFile(local, entry.name, path, entry.details, "d_echo TOSS and PURGE")) {
        perFile.Take(local);
        continue;
      }
      const std::uint8_t attributes = entry.details.attributes;
      const bool concealed = (attributes & (host::attribute::Hidden | host::attribute::System)) != 0;
      if (concealed) {
        local.Warning(entry.name, path, "a hidden or system stored message" + boardText,
                         "clear its attributes (setfattr -x user.DOSATTRIB); the toss does not see it and the new "
                         "messages are numbered as if it were not there");
      }
      if ((attributes & host::attribute::ReadOnly) != 0) {
        local.Warning(entry.name, path, "a read-only stored message" + boardText,
                         "chmod u+w it; d_echo PURGE cannot delete it (DOS error 5)");
      }
      if (entry.details.size < StoredHeaderSize) {
        local.Error(entry.name, path,
                       std::to_string(entry.details.size) + " bytes, shorter than the 190-byte stored message header" + boardText,
                       "remove it or have it sent again; the toss reports it and leaves it in place every run");
      }
      perFile.Take(local);
      // A message that is too short still raises highest, a concealed one does not: the toss does
      // not see it, so the mark must not be measured against it. With 5.MSG, 9.MSG and a hidden
      // 12.MSG, highest is 9.
      const std::int16_t n = echo::StoredMessageNumber(entry.name);
      if (n > 0 && !concealed && n > highest) highest = n;
    }
    findings.Checked("stored message", "stored messages", storedCount);
    if (storedCount > MaxStoredMessages) {
      findings.Error(boardName, *folder,
                     std::to_string(storedCount) + " stored messages, more than the 32,767 that message numbers can name" + boardText,
                     "let d_echo TOSS and PURGE empty the folder, or move messages away; the scan cannot number new ones");
    }
    CheckTemporaryNames(findings, *folder, listed.value());
    // highest never goes in below 1, so a mark of 1 in a folder without messages is no fault.
    if (mark) CheckHighWater(findings, JoinHost(*folder, mark->name), mark->details, highest > 1 ? highest : std::int16_t{1}, boardText);
  }
  return areas;
}

}  // namespace check
