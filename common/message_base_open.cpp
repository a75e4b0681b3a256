// Opening and closing a message base: existing files first (with d_echo's sharing retry), then
// the missing ones created, so that a file that is there but cannot be had is never touched.
#include <string>

#include "common/message_base.h"

#include "platform/replacement_batch.h"
#include "platform/process.h"

namespace bbs {
namespace {

constexpr std::size_t IndexRecordSize = sizeof(MessageIndexRecord);

constexpr host::OpenMode ExclusiveMode{host::Access::ReadWrite, host::Sharing::DenyAll};

// Another program holds the file: try again up to 9 times, with the program's retry reports.
// When the conflict stays, its give-up report.
host::Result<host::File> RetrySharing(const std::string& path, BaseFile which, const std::string& fileName,
                                      const ExclusiveOpen& how) {
  host::Result<host::File> attempt = host::Status(host::dos::AccessDenied);
  for (int i = 1; attempt.error() == host::dos::AccessDenied && i <= SharingRetries; ++i) {
    if (how.retrying) how.retrying(i);
    attempt = host::File::Open(path, ExclusiveMode);
    host::Wait(SharingRetryWaitMs);
  }
  const bool stayed = !attempt.ok() && attempt.error() == host::dos::AccessDenied;
  if (how.retried) how.retried(stayed);
  if (stayed) {
    if (how.gaveUp) how.gaveUp(which, fileName);
    return host::Status(host::dos::AccessDenied);
  }
  return attempt;
}

// Opens the file if it is there. Error 2 means "create it"; every other failure is final.
host::Result<host::File> OpenExisting(const std::string& path, host::OpenMode mode, const ExclusiveOpen* exclusive,
                                      BaseFile which, const std::string& fileName) {
  host::Result<host::File> file = host::File::Open(path, mode);
  if (file.ok() || exclusive == nullptr || file.error() != host::dos::AccessDenied) return file;
  return RetrySharing(path, which, fileName, *exclusive);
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
  const BaseFile which[2] = {BaseFile::Index, BaseFile::Messages};

  host::File files[2];
  bool missing[2] = {false, false};
  for (int k = 0; k < 2; ++k) {
    host::Result<host::File> file = OpenExisting(paths[k], mode, exclusive, which[k], names[k]);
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
      created = RetrySharing(paths[k], which[k], names[k], *exclusive);
    }
    if (!created.ok()) return created.status();
    files[k] = std::move(created).value();
  }
  // The names of new files on the disk before anything is recorded in them: a power cut then
  // cannot take the base away from under a mark that counts its messages in.
  if (missing[0] || missing[1]) {
    std::string_view folder = directory;
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.remove_suffix(1);
    host::SyncDosDirectory(folder.empty() ? std::string_view(".") : folder);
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
