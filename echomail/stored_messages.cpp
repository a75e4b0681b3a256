// A board's stored message directory: the numbers of its *.MSG files, and the stored message header.
#include "echomail/stored_messages.h"

#include <algorithm>
#include <utility>

#include "echomail/boards.h"
#include "echomail/echo_state.h"
#include "echomail/echo_text.h"
#include "platform/failure_report.h"
#include "platform/symbolic_links.h"
#include "platform/directory.h"
#include "platform/dos_path.h"
#include "platform/failure.h"
#include "platform/file.h"

namespace echo {
namespace {

template <std::size_t N>
void PutNulPadded(std::array<char, N>& field, std::string_view text, std::size_t cut) {
  field.fill('\0');
  std::copy_n(text.data(), std::min({text.size(), cut, N}), field.data());
}

// The number of a name "N.MSG" of digits only when N is above the largest a mark holds, else 0.
std::uint32_t NumberBeyondMarks(std::string_view name) {
  std::size_t dot = name.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot > 9) return 0;
  std::uint32_t value = 0;
  for (char c : name.substr(0, dot)) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value > static_cast<std::uint32_t>(MessageDirectory::MaxNumber) ? value : 0;
}

}  // namespace

std::int16_t StoredMessageNumber(std::string_view fileName) {
  return TextToInt(fileName.substr(0, fileName.find('.')));
}

std::string StoredMessageName(std::int16_t number) { return LongToText(number) + ".MSG"; }

MessageDirectory MessageDirectory::Search(std::string_view directory) {
  MessageDirectory result;
  auto found = host::FindFiles(std::string(directory) + "\\*.MSG", host::attribute::Hidden | host::attribute::System);
  if (!found.ok()) {
    // A folder that is not there holds no stored messages; any other failure of the search is
    // not an empty folder, or a mark would go back and numbers in use would be written anew.
    const host::DosError error = found.error();
    if (error == host::dos::FileNotFound || error == host::dos::PathNotFound || error == host::dos::NoMoreFiles) {
      return result;
    }
    host::Fail(error);
  }
  std::vector<std::pair<std::uint32_t, std::string>> beyond;
  for (const host::DirectoryEntry& entry : found.value()) {
    if (std::uint32_t large = NumberBeyondMarks(entry.name); large != 0) {
      beyond.emplace_back(large, entry.name);
      continue;
    }
    std::int16_t number = StoredMessageNumber(entry.name);
    if (number <= 0) continue;
    bool concealed = (entry.attributes & (host::attribute::Hidden | host::attribute::System)) != 0;
    if (!concealed) result.highest_ = std::max(result.highest_, number);
    if (!host::SameDosName(entry.name, StoredMessageName(number))) continue;
    result.present_[static_cast<std::size_t>(number)] = true;
    result.hidden_[static_cast<std::size_t>(number)] = concealed;
  }
  std::sort(beyond.begin(), beyond.end());
  for (auto& [number, name] : beyond) result.beyond_.push_back(std::move(name));
  return result;
}

bool MessageDirectory::HasFile(std::int16_t number) const {
  return number > 0 && present_[static_cast<std::size_t>(number)];
}

void MessageDirectory::Written(std::int16_t number) {
  if (number <= 0) return;
  auto slot = static_cast<std::size_t>(number);
  if (!present_[slot]) hidden_[slot] = false;   // a new file is a normal one
  present_[slot] = true;
  if (!hidden_[slot]) highest_ = std::max(highest_, number);
}

namespace {

StoredMessageRead Verdict(StoredMessageVerdict verdict, host::Status status, std::string hostPath) {
  return StoredMessageRead{verdict, status, std::move(hostPath)};
}

// Why an open was refused: a link or something that is no file is refused for good; a regular
// file that could not be opened is a sharing conflict or another failure.
StoredMessageVerdict RefusalOf(const std::string& hostPath, host::DosError error) {
  if (error != host::dos::AccessDenied || hostPath.empty()) return StoredMessageVerdict::Failed;
  switch (host::ClassifyBoardFile(hostPath)) {
    case host::BoardFileKind::RefusedLink:
    case host::BoardFileKind::NotAFile:
    case host::BoardFileKind::Folder: return StoredMessageVerdict::Refused;
    default: return StoredMessageVerdict::Failed;
  }
}

// A path relative to the current directory named in full, for the reader of a log.
std::string InFull(std::string_view hostPath) {
  if (hostPath.empty() || hostPath.front() == '/') return std::string(hostPath);
  host::Result<std::string> here = host::CurrentDirectory();
  return here.ok() ? here.value() + "/" + std::string(hostPath) : std::string(hostPath);
}

// Why, and the DOS error that stands for it: 5 for a file refused or held, 100 for one cut
// short, 8 for one too large to be held.
std::string WhyLeft(StoredMessageVerdict verdict, host::Status status) {
  auto numbered = [](std::string why, host::DosError error) {
    return why + " (DOS error " + std::to_string(error) + ")";
  };
  switch (verdict) {
    case StoredMessageVerdict::Held:
      return numbered("being written by another program, board not purged", host::dos::AccessDenied);
    case StoredMessageVerdict::Refused:
      return numbered("not a regular file, or a symbolic link not followed; not tossed", host::dos::AccessDenied);
    case StoredMessageVerdict::Damaged:
      return numbered("damaged (shorter than its 190-byte header), not tossed", host::dos::ShortRead);
    case StoredMessageVerdict::TooLarge:
      return numbered("too large (over " + std::to_string(MaxStoredMessageBytes) + " bytes), not tossed",
                      host::dos::NotEnoughMemory);
    default: break;
  }
  return numbered(std::string(host::CauseInWords(status.error())), status.error());
}

}  // namespace

StoredMessageRead ReadStoredMessage(const std::string& dosPath, std::string& bytes) {
  bytes.clear();
  auto opened = host::File::Open(dosPath, host::OpenMode{host::Access::ReadOnly, host::Sharing::DenyNone});
  if (!opened.ok()) {
    std::string hostPath = host::LastFileFailure().hostPath;
    if (hostPath.empty()) {
      if (host::Result<std::string> mapped = host::ToHostPath(dosPath); mapped.ok()) hostPath = mapped.value();
    }
    if (opened.error() == host::dos::FileNotFound) return Verdict(StoredMessageVerdict::Missing, opened.status(), hostPath);
    return Verdict(RefusalOf(hostPath, opened.error()), opened.status(), hostPath);
  }
  host::File file = std::move(opened).value();
  const std::string hostPath = file.HostPath();
  if (file.HeldForWritingByAnother()) return Verdict(StoredMessageVerdict::Held, host::dos::AccessDenied, hostPath);
  host::Result<std::int64_t> size = file.Size();
  if (!size.ok()) return Verdict(StoredMessageVerdict::Failed, size.status(), hostPath);
  if (size.value() < static_cast<std::int64_t>(sizeof(StoredMessageHeader))) {
    return Verdict(StoredMessageVerdict::Damaged, {}, hostPath);
  }
  if (size.value() > MaxStoredMessageBytes) return Verdict(StoredMessageVerdict::TooLarge, {}, hostPath);
  bytes.assign(static_cast<std::size_t>(size.value()), '\0');
  host::Result<std::size_t> got = file.ReadSome(bytes.data(), bytes.size());
  if (!got.ok()) return Verdict(StoredMessageVerdict::Failed, got.status(), hostPath);
  // Fewer bytes than the file's size: a read that failed, as for any file.
  if (got.value() != bytes.size()) {
    bytes.clear();
    return Verdict(StoredMessageVerdict::Failed, host::NotedFailure(host::dos::ShortRead, hostPath, "read"), hostPath);
  }
  if (host::Status closed = file.Close(); !closed.ok()) return Verdict(StoredMessageVerdict::Failed, closed, hostPath);
  return Verdict(StoredMessageVerdict::Read, {}, hostPath);
}

void ReportLeftMessage(std::int16_t board, std::string_view name, const StoredMessageRead& read) {
  State().filesRefused = true;
  ReportBoardProblem(board, std::string(name) + " (" + InFull(read.hostPath) + ") left in place: " + WhyLeft(read.verdict, read.status));
}

void ReportUnpurgedMessage(std::int16_t board, std::string_view name, std::string_view hostPath, host::DosError error) {
  State().filesRefused = true;
  ReportBoardProblem(board, std::string(name) + " (" + InFull(hostPath) + ") not purged: " +
                                std::string(host::CauseInWords(error)) + " (DOS error " + std::to_string(error) + ")");
}

std::int16_t HighestNumber(std::string_view directory) { return MessageDirectory::Search(directory).Highest(); }

StoredMessageHeader BuildStoredHeader(const StoredMessageFields& fields) {
  StoredMessageHeader header{};
  PutNulPadded(header.fromUserName, fields.fromName, 35);
  PutNulPadded(header.toUserName, fields.toName, 35);
  PutNulPadded(header.subject, fields.subject, 71);
  std::string date = fields.dateText.substr(0, 19);
  date.insert(0, 19 - date.size(), ' ');
  PutNulPadded(header.dateTime, date, 19);
  header.timesRead = 0;
  header.destNode = 0;
  header.origNode = fields.origNode;
  header.cost = 0;
  header.origNet = fields.origNet;
  header.destNet = 0;
  header.replyTo = 0;
  header.Attribute = LocalAttribute;
  header.nextReply = 0;
  return header;
}

}  // namespace echo
