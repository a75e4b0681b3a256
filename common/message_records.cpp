// The empty index slot, as every page completed or added on disk holds it.
#include "common/message_base.h"
#include "platform/ascii_case.h"

namespace bbs {

MessageIndexRecord EmptyIndexRecord(std::int32_t serial) {
  MessageIndexRecord record{};
  record.MsgNumber = 0;
  record.HeaderPos = EmptyHeaderPos;
  record.Serial = serial;
  record.reserved22 = -1;
  record.reserved24 = 0;
  return record;
}

void StampPostTime(MessageIndexRecord& record, const host::DosDate& date, const host::DosTime& time) {
  record.PostDate = PackDate({date.year, date.month, date.day});
  record.PostTime = PackTime({time.hour, time.minute, time.second, time.hundredths});
  record.PostWeekday = static_cast<std::uint8_t>(date.weekday);
}

std::string UpperBaseName(std::string_view baseName) { return host::UpperAsciiText(baseName); }

}  // namespace bbs
