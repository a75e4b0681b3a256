// DELEMAIL: marks deleted the private mail whose sender or recipient is no longer in USERS.IDX.
#include <cstdint>
#include <string>

#include "common/message_base.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "utilities/mail/user_names.h"
#include "utilities/shell/console_library.h"
#include "utilities/shell/dvu_state.h"
#include "utilities/shell/function_window.h"
#include "utilities/shell/functions.h"
#include "utilities/users/user_index_entry.h"

namespace dvu {
namespace {

const std::string WorkingMark = Fg(23) + "Working" + Fg(7);

// Written as it stands: a 0x02 or 0x03 in a stored name is a character, not a colour switch.
void ShowDeleting(std::int32_t position, const bbs::MessageHeader& header) {
  host::console::GotoXY(1, host::console::WhereY());
  host::console::Write("* Deleting #" + LongToText(position + 1) + " - From: " + header.FromName.str() +
                       "  To: " + header.ToName.str());
  host::console::NewLine();
}

bool IsOrphan(const bbs::MessageHeader& header, const UserNameSet& users) {
  return !users.Contains(header.FromName.view()) || !users.Contains(header.ToName.view());
}

}  // namespace

void DelEmail() {
  FunctionWindow window("DELEMAIL", StatusWindow);

  host::Result<host::RecordFile> opened =
      host::RecordFile::Open(DataFile("USERS.IDX"), State().openMode, sizeof(UserIndexEntry));
  if (!opened.ok()) {
    window.ReportOpenError("USERS.IDX");
    return;
  }
  host::RecordFile userIndex = std::move(opened).value();
  UserNameSet users;
  users.Load(userIndex);

  // An existing base that cannot be opened is a run-time failure; only missing files are created.
  bbs::MessageBase base;
  host::Check(base.OpenMessageBase(State().config.MessagePath.view(), "EMAIL", State().openMode));
  const std::int32_t count = base.MessageCount();
  WriteColoured("DELEMAIL: " + Fg(3) + LongToText(count) + Fg(7) + " piece(s) of mail found.");

  window.OpenList(ListWindow);
  WriteColoured(WorkingMark);

  const std::int64_t messageFileSize = host::Check(base.MessageFileSize());
  std::int32_t deleted = 0;
  bbs::MessageHeader header{};
  for (std::int32_t i = 0; i < count; ++i) {
    const auto position = static_cast<std::uint16_t>(i);
    bbs::MessageIndexRecord record = host::Check(base.ReadIndexRecord(position));
    if (record.IsDeleted()) continue;
    // A damaged slot (empty, or pointing past the last whole header) holds no mail to judge.
    if (!bbs::MessageBase::HeaderFits(record, messageFileSize)) continue;
    host::Check(base.ReadMessageHeader(position, header));
    if (!IsOrphan(header, users)) continue;

    ++deleted;
    ShowDeleting(i, header);
    record.MsgFlags = static_cast<std::uint8_t>(record.MsgFlags | bbs::msgflag::Deleted);
    host::Check(base.WriteIndexRecord(record, position));
    WriteColoured(WorkingMark);
  }

  host::Check(base.CloseMessageBase());
  host::Check(userIndex.Close());

  host::console::GotoXY(1, host::console::WhereY());
  host::console::ClearToEndOfLine();
  window.Summary("Deleted " + Fg(3) + LongToText(deleted) + Fg(7) + " piece(s) of mail.");
}

}  // namespace dvu
