// DELEMAIL: marks deleted the private mail whose sender or recipient is no longer in USERS.IDX.
#include <array>
#include <cstdint>
#include <string>

#include "common/message_base.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/failure_report.h"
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

// The message file is read front to back through a window this large: a few large reads.
constexpr std::size_t HeaderReadWindow = 1024 * 1024;

// The records flagged on the index page in hand, written in one go when the run leaves the page:
// one write from the first flagged record to the last, the records between as the page holds them.
class FlaggedRecords {
 public:
  bool Pending() const { return low_ >= 0; }
  bool OnPageOf(std::uint16_t position) const { return position / bbs::IndexPageSize == page_; }

  void Add(const bbs::MessageBase& base, const bbs::MessageIndexRecord& record, std::uint16_t position) {
    const int slot = position % bbs::IndexPageSize;
    if (!Pending()) {
      page_ = static_cast<std::uint16_t>(position / bbs::IndexPageSize);
      first_ = static_cast<std::uint16_t>(position - slot);
      for (int k = 0; k < bbs::IndexPageSize; ++k) {
        records_[static_cast<std::size_t>(k)] = base.PageRecord(static_cast<std::uint16_t>(first_ + k));
      }
      low_ = slot;
    }
    high_ = slot;
    records_[static_cast<std::size_t>(slot)] = record;
  }

  void Write(bbs::MessageBase& base) {
    if (!Pending()) return;
    host::Check(base.WriteIndexRecords(&records_[static_cast<std::size_t>(low_)], static_cast<std::uint16_t>(first_ + low_),
                                       high_ - low_ + 1));
    low_ = high_ = -1;
  }

 private:
  std::array<bbs::MessageIndexRecord, bbs::IndexPageSize> records_{};
  std::uint16_t page_ = 0;
  std::uint16_t first_ = 0;
  int low_ = -1;
  int high_ = -1;
};

bool IsOrphan(const bbs::MessageHeader& header, const UserNameSet& users) {
  return !users.Contains(header.FromName.view()) || !users.Contains(header.ToName.view());
}

}  // namespace

void DelEmail() {
  FunctionWindow window("DELEMAIL", StatusWindow);

  host::Result<host::RecordFile> opened =
      host::RecordFile::Open(DataFile("USERS.IDX"), State().openMode, sizeof(UserIndexEntry));
  if (!opened.ok()) {
    window.ReportOpenError("USERS.IDX", DataFile("USERS.IDX"), opened.error());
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

  base.SetReadWindow(HeaderReadWindow);
  const std::int64_t messageFileSize = host::Check(base.MessageFileSize());
  std::int32_t deleted = 0;
  bbs::MessageHeader header{};
  FlaggedRecords flagged;
  for (std::int32_t i = 0; i < count; ++i) {
    const auto position = static_cast<std::uint16_t>(i);
    if (flagged.Pending() && !flagged.OnPageOf(position)) flagged.Write(base);
    bbs::MessageIndexRecord record = host::Check(base.ReadIndexRecord(position));
    if (record.IsDeleted()) continue;
    // A damaged slot (empty, or pointing past the last whole header) holds no mail to judge.
    if (!bbs::MessageBase::HeaderFits(record, messageFileSize)) continue;
    host::Check(base.ReadMessageHeader(position, header));
    if (!IsOrphan(header, users)) continue;

    ++deleted;
    ShowDeleting(i, header);
    record.MsgFlags = static_cast<std::uint8_t>(record.MsgFlags | bbs::msgflag::Deleted);
    flagged.Add(base, record, position);
    WriteColoured(WorkingMark);
  }
  flagged.Write(base);

  host::Check(base.CloseMessageBase());
  host::Check(userIndex.Close());

  host::console::GotoXY(1, host::console::WhereY());
  host::console::ClearToEndOfLine();
  window.Summary("Deleted " + Fg(3) + LongToText(deleted) + Fg(7) + " piece(s) of mail.");
}

}  // namespace dvu
