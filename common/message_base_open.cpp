// Opening and closing a message base: existing files first (with d_echo's sharing retry), then
// the missing ones created, so that a file that is there but cannot be had is never touched.
#include <string>

#include "common/message_base.h"
#include "platform/console.h"

namespace bbs {
namespace {

constexpr std::size_t IndexRecordSize = sizeof(MessageIndexRecord);
constexpr int SharingRetries = 9;
constexpr int SharingRetryWaitMs = 250;

constexpr host::OpenMode ExclusiveMode{host::Access::ReadWrite, host::Sharing::DenyAll};

// Another program holds the file: try again up to 9 times, rewriting the retry line in place.
// When the conflict stays, the abort line and the fatal open report.
host::Result<host::File> RetrySharing(const std::string& path, const std::string& abortText,
                                      const std::string& fileName, const ExclusiveOpen& how) {
  namespace con = host::console;
  int column = con::WhereX();
  int row = con::WhereY();
  std::uint8_t attribute = con::Attribute();
  con::NewLine();

  host::Result<host::File> attempt = host::Status(host::dos::AccessDenied);
  for (int i = 1; attempt.error() == host::dos::AccessDenied && i <= SharingRetries; ++i) {
    con::GotoXY(1, con::WhereY());
    con::SetForeground(14);
    con::Write("File sharing error.  Retrying: " + std::to_string(i));
    attempt = host::File::Open(path, ExclusiveMode);
    host::Wait(SharingRetryWaitMs);
  }
  con::GotoXY(1, con::WhereY());
  con::ClearToEndOfLine();

  if (attempt.error() == host::dos::AccessDenied) {
    con::SetForeground(12);
    con::Write(abortText);
    if (how.fatalOpenError) how.fatalOpenError(fileName);
    return host::Status(host::dos::AccessDenied);
  }
  con::GotoXY(column, row);
  con::SetAttribute(attribute);
  return attempt;
}

// Opens the file if it is there. Error 2 means "create it"; every other failure is final.
host::Result<host::File> OpenExisting(const std::string& path, host::OpenMode mode, const ExclusiveOpen* exclusive,
                                      const std::string& abortText, const std::string& fileName) {
  host::Result<host::File> file = host::File::Open(path, mode);
  if (file.ok() || exclusive == nullptr || file.error() != host::dos::AccessDenied) return file;
  return RetrySharing(path, abortText, fileName, *exclusive);
}

}  // namespace

void MessageBase::SetSerialSource(SerialSource source) { serialSource_ = std::move(source); }

host::Status MessageBase::OpenMessageBase(std::string_view directory, std::string_view baseName,
                                          host::OpenMode mode) {
  return OpenFiles(directory, baseName, mode, nullptr);
}

host::Status MessageBase::OpenMessageBase(std::string_view directory, std::string_view baseName,
                                          const ExclusiveOpen& how) {
  return OpenFiles(directory, baseName, ExclusiveMode, &how);
}

host::Status MessageBase::OpenFiles(std::string_view directory, std::string_view baseName, host::OpenMode mode,
                                    const ExclusiveOpen* exclusive) {
  if (host::Status closed = CloseMessageBase(); !closed.ok()) return closed;

  std::string upper = UpperBaseName(baseName);
  std::string names[2] = {upper + ".MIX", upper + ".BRD"};
  std::string paths[2] = {std::string(directory) + names[0], std::string(directory) + names[1]};
  const std::string abortTexts[2] = {"Unable to open board index, aborting...", "Unable to open board file, aborting..."};

  host::File files[2];
  bool missing[2] = {false, false};
  for (int k = 0; k < 2; ++k) {
    host::Result<host::File> file = OpenExisting(paths[k], mode, exclusive, abortTexts[k], names[k]);
    if (file.ok()) {
      files[k] = std::move(file).value();
    } else if (file.error() == host::dos::FileNotFound) {
      missing[k] = true;
    } else {
      return file.status();
    }
  }
  for (int k = 0; k < 2; ++k) {
    if (!missing[k]) continue;
    host::Result<host::File> created = host::File::OpenOrCreate(paths[k], mode);
    // Another d_echo created the file first and holds it: the same wait as for a file found there.
    if (!created.ok() && exclusive != nullptr && created.error() == host::dos::AccessDenied) {
      created = RetrySharing(paths[k], abortTexts[k], names[k], *exclusive);
    }
    if (!created.ok()) return created.status();
    files[k] = std::move(created).value();
  }

  // A new index gets its page of empty slots from the first load of its last page.
  index_ = host::RecordFile(std::move(files[0]), IndexRecordSize);
  messages_ = std::move(files[1]);
  indexName_ = names[0];
  open_ = true;
  ResetMessageFileCursor();
  pageLoaded_ = false;
  highestMsgNumber_.reset();
  return StartWorking();
}

host::Status MessageBase::StartWorking() {
  if (host::Status found = FindLastIndexRecord(); !found.ok()) return found;
  return LoadIndexPage(static_cast<std::uint16_t>(lastPage_));
}

host::Status MessageBase::CloseMessageBase() {
  if (!open_) return {};
  host::Status first;
  if (messages_.IsOpen()) first = messages_.Close();
  if (index_.IsOpen()) {
    host::Status closed = index_.Close();
    if (first.ok()) first = closed;
  }
  messages_ = host::File();
  index_ = host::RecordFile();
  ResetMessageFileCursor();
  open_ = false;
  pageLoaded_ = false;
  highestMsgNumber_.reset();
  lastUsed_ = -1;
  lastPage_ = 0;
  return first;
}

}  // namespace bbs
