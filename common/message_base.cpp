// The index of an open message base, a page of 100 records at a time, and the message file.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "common/message_base.h"

namespace bbs {
namespace {

// A full base of 65,536 records is scanned in 16 reads of this size.
constexpr std::int32_t HighestScanChunk = 4096;   // records read at a time for HighestMsgNumber

}  // namespace

host::Result<std::int64_t> MessageBase::IndexRecordCount() const {
  if (!open_) return host::Status(host::dos::FileNotOpen);
  return index_.RecordCount();
}

host::Status MessageBase::FindLastIndexRecord() {
  host::Result<std::int64_t> count = IndexRecordCount();
  if (!count.ok()) return count.status();
  std::int64_t records = count.value();

  // Subtracting 1 keeps an exactly filled page the last one: 100 records give page 0, 101 give
  // page 1.
  std::int64_t lastPage = records == 0 ? 0 : (records - 1) / IndexPageSize;
  lastPage = std::min<std::int64_t>(lastPage, LastIndexPage);   // pages past 16-bit positions are not addressed
  std::int64_t first = lastPage * IndexPageSize;
  std::int64_t available = std::clamp<std::int64_t>(records - first, 0, IndexPageSize);

  // A local buffer, so the search leaves page_ and the current page as they were.
  std::array<MessageIndexRecord, IndexPageSize> slots{};
  if (available > 0) {
    if (host::Status s = index_.ReadRecords(first, slots.data(), static_cast<std::size_t>(available)); !s.ok()) return s;
  }
  // The end is the first empty slot of the last page; in a damaged page with used slots after
  // an empty one, the last used slot, so that an append never lands on a message.
  std::int64_t used = 0;
  while (used < available && !slots[static_cast<std::size_t>(used)].IsEmpty()) ++used;
  // With slots 0 to 4 and slot 7 used, the loop above stops at 5; this one walks back from the
  // end, meets slot 7 and sets used to 8.
  for (std::int64_t k = available - 1; k >= used; --k) {
    if (!slots[static_cast<std::size_t>(k)].IsEmpty()) {
      used = k + 1;
      break;
    }
  }
  lastPage_ = static_cast<std::int32_t>(lastPage);
  // With first 200 and 37 used slots the last position is 236; an empty index gives 0 - 1 + 0 =
  // -1. The cap matters on page 655, whose 100 slots reach past position 65535.
  lastUsed_ = static_cast<std::int32_t>(std::min<std::int64_t>(first - 1 + used, MaxMessagePosition));
  return {};
}

host::Status MessageBase::LoadIndexPage(std::uint16_t page) {
  host::Result<std::int64_t> count = IndexRecordCount();
  if (!count.ok()) return count.status();
  std::int64_t records = count.value();

  // Page 7 of an index of 250 records steps down to page 2, the first whose start (200) lies
  // before the end. An empty index ends at page 0.
  std::int64_t p = std::min<std::int64_t>(page, LastIndexPage);
  while (p > 0 && records <= p * IndexPageSize) --p;
  std::int64_t first = p * IndexPageSize;
  std::int64_t available = std::clamp<std::int64_t>(records - first, 0, IndexPageSize);

  // Cleared before page_ is touched: a failed read or write below must not leave a half-changed
  // buffer that passes for the current page.
  pageLoaded_ = false;
  if (available > 0) {
    if (host::Status s = index_.ReadRecords(first, page_.data(), static_cast<std::size_t>(available)); !s.ok()) return s;
  }
  // Loading can therefore write to the index. With 250 records, page 2 has 50 on disk; slots 50 to
  // 99 are filled as empty and all 100 are written back, so the file then holds 300.
  if (available < IndexPageSize) {
    std::fill(page_.begin() + available, page_.end(), EmptyIndexRecord(Serial()));
    if (host::Status s = index_.WriteRecords(first, page_.data(), page_.size()); !s.ok()) return s;
  }
  currentPage_ = static_cast<std::uint16_t>(p);
  pageLoaded_ = true;
  return {};
}

host::Status MessageBase::MakePositionCurrent(std::uint16_t position) {
  std::uint16_t page = static_cast<std::uint16_t>(position / IndexPageSize);
  // Both tests are needed: after a failed read or write currentPage_ may still hold this number
  // while page_ no longer matches the disk.
  if (pageLoaded_ && page == currentPage_) return {};
  if (host::Status s = LoadIndexPage(page); !s.ok()) return s;
  // A page that is not in the file fell back to the last one: the position is past the end.
  if (currentPage_ != page) return host::dos::ShortRead;
  return {};
}

host::Result<MessageIndexRecord> MessageBase::ReadIndexRecord(std::uint16_t position) {
  if (host::Status s = MakePositionCurrent(position); !s.ok()) return s;
  return PageRecord(position);
}

host::Status MessageBase::WriteIndexRecord(const MessageIndexRecord& record, std::uint16_t position) {
  if (!open_) return host::dos::FileNotOpen;
  // AppendIndexRecord also writes through here, which is why it raises lastUsed_ before the call.
  if (static_cast<std::int32_t>(position) > lastUsed_) return MessageBaseWriteRefused;
  if (host::Status s = MakePositionCurrent(position); !s.ok()) return s;
  std::size_t slot = position % IndexPageSize;
  // The disk comes first and page_ is changed only after success, so the buffer never shows a
  // record that was not written.
  if (host::Status s = index_.Write(static_cast<std::int64_t>(position), record); !s.ok()) {
    pageLoaded_ = false;   // the page is read again before it is used
    return s;
  }
  // The replaced record is kept for NoteWritten, which must know whether the highest number was in
  // it.
  MessageIndexRecord old = page_[slot];
  page_[slot] = record;
  NoteWritten(old, record);
  return {};
}

host::Status MessageBase::WriteIndexRecords(const MessageIndexRecord* records, std::uint16_t first, int count) {
  if (!open_) return host::dos::FileNotOpen;
  // Worked out in 32 bits, because first + count can pass 65535. A run from 195 of 10 records ends
  // at 204, on page 2 instead of page 1, and is refused.
  const std::int32_t last = static_cast<std::int32_t>(first) + count - 1;
  if (count <= 0 || last > lastUsed_ || last / IndexPageSize != first / IndexPageSize) return MessageBaseWriteRefused;
  if (host::Status s = MakePositionCurrent(first); !s.ok()) return s;
  if (host::Status s = index_.WriteRecords(first, records, static_cast<std::size_t>(count)); !s.ok()) {
    pageLoaded_ = false;   // the page is read again before it is used
    return s;
  }
  for (int k = 0; k < count; ++k) {
    std::size_t slot = (first + static_cast<std::size_t>(k)) % IndexPageSize;
    MessageIndexRecord old = page_[slot];
    page_[slot] = records[k];
    NoteWritten(old, records[k]);
  }
  return {};
}

host::Status MessageBase::AppendIndexRecord(const MessageIndexRecord& record) {
  if (!open_) return host::dos::FileNotOpen;
  // Tested before the new position is formed: position 65536 would turn into 0 in the 16-bit cast
  // below and overwrite the first message.
  if (IsFull()) return MessageBaseWriteRefused;
  std::int32_t position = lastUsed_ + 1;
  std::int32_t page = position / IndexPageSize;

  // The page of the new position is added as 100 empty slots when the file does not hold it yet.
  host::Result<std::int64_t> count = IndexRecordCount();
  if (!count.ok()) return count.status();
  // Position 200 belongs to page 2, which starts at record 200: an index of 200 records lacks it,
  // one of 300 already has it.
  if (count.value() <= static_cast<std::int64_t>(page) * IndexPageSize) {
    // page_ serves as the write buffer here, so it loses the page it held. It counts as loaded
    // again only once the empty page is on disk.
    page_.fill(EmptyIndexRecord(Serial()));
    pageLoaded_ = false;
    if (host::Status s = index_.WriteRecords(static_cast<std::int64_t>(page) * IndexPageSize, page_.data(), page_.size());
        !s.ok()) {
      return s;
    }
    currentPage_ = static_cast<std::uint16_t>(page);
    pageLoaded_ = true;
  }
  lastPage_ = std::max(lastPage_, page);
  lastUsed_ = position;
  host::Status written = WriteIndexRecord(record, static_cast<std::uint16_t>(position));
  // Only the position is taken back. The page stays in the file with its slot unused as far as
  // this object knows, and the next append tries the same position again.
  if (!written.ok()) lastUsed_ = position - 1;
  return written;
}

// Keeps the remembered highest number right without a scan where it can. With 120 remembered,
// writing 121 raises it, replacing 50 by 60 changes nothing, and replacing 120 by 80 forgets it.
// The new number is tested first, so replacing 120 by 130 needs no rescan. Until HighestMsgNumber
// has run there is nothing to update.
void MessageBase::NoteWritten(const MessageIndexRecord& old, const MessageIndexRecord& written) {
  if (!highestMsgNumber_) return;
  if (written.MsgNumber.get() >= *highestMsgNumber_) {
    highestMsgNumber_ = written.MsgNumber.get();
  } else if (old.MsgNumber.get() == *highestMsgNumber_) {
    highestMsgNumber_.reset();   // the highest may have gone: read the index again when asked
  }
}

host::Result<std::uint16_t> MessageBase::HighestMsgNumber() {
  if (!open_) return host::Status(host::dos::FileNotOpen);
  if (highestMsgNumber_) return *highestMsgNumber_;
  std::uint16_t highest = 0;
  std::vector<MessageIndexRecord> chunk(HighestScanChunk);
  for (std::int32_t first = 0; first <= lastUsed_; first += HighestScanChunk) {
    // With lastUsed_ at 4999 the reads take 4096 and then 904 records. For an empty base lastUsed_
    // is -1, so the loop does not run and 0 is remembered.
    std::int32_t n = std::min(HighestScanChunk, lastUsed_ + 1 - first);
    if (host::Status s = index_.ReadRecords(first, chunk.data(), static_cast<std::size_t>(n)); !s.ok()) return s;
    for (std::int32_t k = 0; k < n; ++k) highest = std::max(highest, chunk[static_cast<std::size_t>(k)].MsgNumber.get());
  }
  highestMsgNumber_ = highest;
  return highest;
}

host::Result<std::int64_t> MessageBase::MessageFileSize() const {
  if (!open_) return host::Status(host::dos::FileNotOpen);
  return messages_.Size();
}

void MessageBase::SetReadWindow(std::size_t bytes) {
  // At least one byte: with an empty window ReadSome would have no room, and its 0 would be taken
  // for the end of the file.
  windowBytes_ = std::max<std::size_t>(bytes, 1);
  window_.clear();
  window_.shrink_to_fit();
  windowLength_ = 0;
}

// Does no seek itself but declares that the file stands at 0. That has to be true when it is
// called, since the next write relies on fileAtMessagePos_ and goes wherever the file stands.
void MessageBase::ResetMessageFileCursor() {
  windowLength_ = 0;
  windowStart_ = 0;
  messagePos_ = 0;
  fileAtMessagePos_ = true;
}

// Only notes the position; the file is moved by the read or write that needs it. The window is
// kept, so a seek to bytes it already holds costs no disk read. The file size is not checked here.
host::Status MessageBase::SeekMessageFile(std::int64_t position) {
  if (!open_) return host::dos::FileNotOpen;
  if (position < 0) return host::dos::ShortRead;
  messagePos_ = position;
  fileAtMessagePos_ = false;
  return {};
}

host::Result<std::int64_t> MessageBase::MessageFilePosition() const {
  if (!open_) return host::Status(host::dos::FileNotOpen);
  return messagePos_;
}

host::Status MessageBase::ReadMessageBytes(void* buffer, std::size_t count) {
  if (!open_) return host::dos::FileNotOpen;
  auto out = static_cast<std::uint8_t*>(buffer);
  // Copies what the window holds and refills it at messagePos_ when it runs out. With a window
  // over bytes 0 to 32767, reading 359 bytes at 32700 copies 68, refills from 32768 and copies the
  // other 291. If the file ends first the result is ShortRead, with the bytes so far already
  // copied and messagePos_ moved past them.
  while (count > 0) {
    const std::int64_t windowEnd = windowStart_ + static_cast<std::int64_t>(windowLength_);
    if (messagePos_ >= windowStart_ && messagePos_ < windowEnd) {
      const auto offset = static_cast<std::size_t>(messagePos_ - windowStart_);
      const std::size_t n = std::min(count, windowLength_ - offset);
      std::copy_n(window_.data() + offset, n, out);
      out += n;
      count -= n;
      messagePos_ += static_cast<std::int64_t>(n);
      continue;
    }
    window_.resize(windowBytes_);
    windowLength_ = 0;
    if (host::Status s = messages_.Seek(messagePos_); !s.ok()) return s;
    // The read leaves the file at the end of the window and not at messagePos_, so the next write
    // has to seek first.
    fileAtMessagePos_ = false;
    host::Result<std::size_t> got = messages_.ReadSome(window_.data(), window_.size());
    if (!got.ok()) return got.status();
    if (got.value() == 0) return host::dos::ShortRead;
    windowStart_ = messagePos_;
    windowLength_ = got.value();
  }
  return {};
}

host::Status MessageBase::WriteMessageBytes(const void* buffer, std::size_t count) {
  if (!open_) return host::dos::FileNotOpen;
  windowLength_ = 0;   // what was read may be what is overwritten now
  // Writes that follow one another skip the seek, as each leaves the file at the new messagePos_.
  if (!fileAtMessagePos_) {
    if (host::Status s = messages_.Seek(messagePos_); !s.ok()) return s;
    fileAtMessagePos_ = true;
  }
  if (host::Status s = messages_.Write(buffer, count); !s.ok()) {
    // A failed write may have moved the file by an unknown amount. messagePos_ is unchanged, so
    // another try seeks back to the same place.
    fileAtMessagePos_ = false;
    return s;
  }
  messagePos_ += static_cast<std::int64_t>(count);
  return {};
}

bool MessageBase::HeaderFits(const MessageIndexRecord& record, std::int64_t messageFileSize) {
  std::int64_t at = record.HeaderPos.get();
  // The sum is made in 64 bits, so a HeaderPos near the 32-bit limit cannot overflow. With a
  // 359-byte header and a file of 1000 bytes, 641 is the last position that fits.
  return at >= 0 && at + static_cast<std::int64_t>(sizeof(MessageHeader)) <= messageFileSize;
}

host::Status MessageBase::ReadMessageHeader(std::uint16_t position, MessageHeader& header) {
  host::Result<MessageIndexRecord> record = ReadIndexRecord(position);
  if (!record.ok()) return record.status();
  std::int32_t at = record.value().HeaderPos.get();
  if (at < 0) return host::dos::ShortRead;
  if (host::Status s = SeekMessageFile(at); !s.ok()) return s;
  return ReadMessageBytes(&header, sizeof(header));
}

host::Status MessageBase::WriteMessageHeader(const MessageHeader& header) {
  return WriteMessageBytes(&header, sizeof(header));
}

host::Result<std::int32_t> MessageBase::ReadTextLine(TextLine& line) {
  std::uint8_t mark = 0;
  if (host::Status s = ReadMessageBytes(&mark, 1); !s.ok()) return s;
  // The stray byte has been consumed by now, so the next call starts one byte further on.
  if (mark != TextLineMark) {
    line.length = 0;
    return 1;
  }
  if (host::Status s = ReadMessageBytes(&line.length, 1); !s.ok()) return s;
  if (line.length > 0) {
    if (host::Status s = ReadMessageBytes(line.chars.data(), line.length); !s.ok()) return s;
  }
  // A line of 5 characters took 7 bytes, an empty one 2. Adding these results up tells a caller
  // how far it has come in the text.
  return static_cast<std::int32_t>(line.length) + 2;
}

host::Status MessageBase::WriteTextLine(const TextLine& line) {
  // Room for the longest line a length byte can describe. Building it here makes mark, length and
  // characters one write.
  std::array<std::uint8_t, 2 + 255> bytes{};
  bytes[0] = TextLineMark;
  bytes[1] = static_cast<std::uint8_t>(line.size());
  std::copy_n(line.chars.begin(), line.size(), bytes.begin() + 2);
  return WriteMessageBytes(bytes.data(), line.size() + 2);
}

// Writes at the current position, so the caller seeks first. A 359-byte header with lines of 5 and
// 0 characters makes 359 + 7 + 2 = 368 bytes. The header goes out as given; nothing in it is
// worked out from the lines.
host::Status MessageBase::WriteMessage(const MessageHeader& header, const std::vector<TextLine>& lines) {
  std::vector<std::uint8_t> bytes(sizeof(header));
  std::memcpy(bytes.data(), &header, sizeof(header));
  for (const TextLine& line : lines) {
    bytes.push_back(TextLineMark);
    bytes.push_back(static_cast<std::uint8_t>(line.size()));
    bytes.insert(bytes.end(), line.chars.begin(), line.chars.begin() + static_cast<std::ptrdiff_t>(line.size()));
  }
  return WriteMessageBytes(bytes.data(), bytes.size());
}

}  // namespace bbs
