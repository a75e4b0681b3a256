// Access to one message base (the ".MIX" index and the ".BRD" message file): opening in the two
// ways the programs need, the index handled a page of 100 records at a time, and the message file
// read and written at its current position.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/message_records.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/result.h"

namespace bbs {

inline constexpr int IndexPageSize = 100;
// Positions are 16-bit unsigned: a base holds at most 65,536 messages (positions 0 to 65535).
inline constexpr std::int32_t MaxMessagePosition = 65535;
inline constexpr std::int32_t LastIndexPage = MaxMessagePosition / IndexPageSize;   // 655

// Error returned by AppendIndexRecord on a full base and by WriteIndexRecord for a position
// outside the used slots: a write that cannot be done.
inline constexpr host::DosError MessageBaseWriteRefused = host::dos::WriteFault;

// Gives the Serial of empty slots written while the base is open (d_echo: the board's current
// NextSerial; dvu: 0).
using SerialSource = std::function<std::int32_t()>;

// Which file of a base a sharing report is about.
enum class BaseFile { Index, Messages };

// A file that another program holds is tried again up to 9 times, a quarter second apart.
inline constexpr int SharingRetries = 9;
inline constexpr int SharingRetryWaitMs = 250;

// How d_echo opens a base: read/write, deny read and write, with the sharing retry on error 5.
// The program draws the reports of the retry; the message base only calls them.
struct ExclusiveOpen {
  // Before each of the up to 9 tries (1 to 9) of a file that another program holds.
  std::function<void(int attempt)> retrying;
  // After the last try, whether the file was had (or failed otherwise) or the conflict stayed.
  std::function<void(bool conflictStayed)> retried;
  // The conflict stayed: the report for "GENERAL.MIX" or "GENERAL.BRD", which ends the program.
  // Should it return, the open fails with error 5.
  std::function<void(BaseFile file, const std::string& fileName)> gaveUp;
};

// The working state of the one open base of a program.
class MessageBase {
 public:
  MessageBase() = default;
  MessageBase(const MessageBase&) = delete;
  MessageBase& operator=(const MessageBase&) = delete;
  ~MessageBase() = default;   // the files close with it

  void SetSerialSource(SerialSource source);   // 0 until set

  // Both forms close the open base first, form the paths from directory + the upper-cased base
  // name + ".MIX" / ".BRD", open both files, run FindLastIndexRecord and make the last page
  // current. A missing file (error 2) is created: the index with one page of empty slots, the
  // message file empty. Any other failure to open an existing file leaves it as it is and
  // nothing of the base is created or written.
  //
  // dvu: the program's open mode, no retry; a failure is returned for the caller to report.
  host::Status OpenMessageBase(std::string_view directory, std::string_view baseName, host::OpenMode mode);
  // d_echo: read/write, deny read and write. Error 5 (another program holds the file) is retried
  // up to 9 times, 250 ms apart, with the reports of `how`; if the error stays, its give-up
  // report. Any other failure (also one met during the retries) is returned.
  host::Status OpenMessageBase(std::string_view directory, std::string_view baseName, const ExclusiveOpen& how);

  // Closes whichever of the two files is open; closing a closed base does nothing.
  host::Status CloseMessageBase();
  bool IsOpen() const { return open_; }

  // Name of the open base's index file as the board spells it: "EMAIL.MIX".
  const std::string& IndexFileName() const { return indexName_; }

  // Sets the last used position and the last page from the last page of the index file. The
  // used slots of a sound base are contiguous; in a damaged last page that holds a used slot
  // after an empty one, the last used slot of the page is taken as the end, so that an append
  // never lands on a used slot.
  host::Status FindLastIndexRecord();
  std::int32_t LastUsedPosition() const { return lastUsed_; }   // -1 for an empty base
  std::int32_t LastPage() const { return lastPage_; }
  std::int32_t MessageCount() const { return lastUsed_ + 1; }
  bool IsFull() const { return lastUsed_ >= MaxMessagePosition; }

  // Makes page p current; a page beyond the end of the file falls back to the last page there
  // is. A page that is short on disk is completed with empty slots and written whole.
  host::Status LoadIndexPage(std::uint16_t page);
  // Makes the page of position n current (loads it only when another page is current). A
  // position whose page is not in the file is error 100.
  host::Status MakePositionCurrent(std::uint16_t position);
  // The record of position n from the page buffer: call MakePositionCurrent(n) first.
  const MessageIndexRecord& PageRecord(std::uint16_t position) const { return page_[position % IndexPageSize]; }
  // MakePositionCurrent, then a copy of the record.
  host::Result<MessageIndexRecord> ReadIndexRecord(std::uint16_t position);
  std::uint16_t CurrentPage() const { return currentPage_; }

  // Writes one record at position n (0 to the last used position) and leaves its page current,
  // showing what is on disk. Any other position is refused (MessageBaseWriteRefused).
  host::Status WriteIndexRecord(const MessageIndexRecord& record, std::uint16_t position);
  // Writes count records, of positions first to first + count - 1, in one write: they lie on one
  // page and up to the last used position, else nothing is written (MessageBaseWriteRefused).
  // Their page is left current, showing what is on disk.
  host::Status WriteIndexRecords(const MessageIndexRecord* records, std::uint16_t first, int count);
  // Adds a record after the last used position, first writing a new page of 100 empty slots when
  // the file does not hold the page of that position yet (the last page is full). A full base
  // takes nothing more: MessageBaseWriteRefused, nothing written.
  host::Status AppendIndexRecord(const MessageIndexRecord& record);

  // The highest MsgNumber (compared unsigned) over positions 0 to the last used position, 0 for
  // an empty base. Read from the index once, on the first request, and kept up to date by this
  // object's writes while the base is open.
  host::Result<std::uint16_t> HighestMsgNumber();

  // The message file is read through a window of it, 32 KiB unless set here: a reader that goes
  // through the whole file asks for a larger one, so that it takes a few large reads.
  void SetReadWindow(std::size_t bytes);

  // The data of each file on the disk (fdatasync): the message file before index records that
  // point into it are written, the index before what depends on it.
  host::Status SyncMessageFile() { return messages_.DataSync(); }
  host::Status SyncIndex() { return index_.DataSync(); }

  // The message file, at its current position.
  host::Result<std::int64_t> MessageFileSize() const;
  host::Status SeekMessageFile(std::int64_t position);
  host::Result<std::int64_t> MessageFilePosition() const;
  // True when the record's HeaderPos leaves room for a whole header in a message file of this size.
  static bool HeaderFits(const MessageIndexRecord& record, std::int64_t messageFileSize);
  // Makes the page of n current, positions the message file at the record's HeaderPos and reads
  // 359 bytes; the file then stands at the first text line. An empty slot (HeaderPos -1) or a
  // header cut short by the end of the file is error 100.
  host::Status ReadMessageHeader(std::uint16_t position, MessageHeader& header);
  host::Status WriteMessageHeader(const MessageHeader& header);
  // One text line: 0xFF, the length byte, the characters. Returns the bytes the line took in the
  // file (L + 2). A line that does not start with 0xFF was not written by the board: it reads as
  // an empty line of 1 byte (the stray byte), so the reader stays in step with the file.
  host::Result<std::int32_t> ReadTextLine(TextLine& line);
  host::Status WriteTextLine(const TextLine& line);
  // The header and then each line as WriteTextLine writes it, in one write.
  host::Status WriteMessage(const MessageHeader& header, const std::vector<TextLine>& lines);

 private:
  host::Status OpenFiles(std::string_view directory, std::string_view baseName, host::OpenMode mode,
                         const ExclusiveOpen* exclusive);
  host::Status StartWorking();
  host::Result<std::int64_t> IndexRecordCount() const;
  host::Status ReadMessageBytes(void* buffer, std::size_t count);
  host::Status WriteMessageBytes(const void* buffer, std::size_t count);
  void ResetMessageFileCursor();
  std::int32_t Serial() const { return serialSource_ ? serialSource_() : 0; }
  void NoteWritten(const MessageIndexRecord& old, const MessageIndexRecord& written);

  host::RecordFile index_;
  host::File messages_;
  // The message file is read through a window of it, so that headers and lines read one after
  // the other cost one read a window; messagePos_ is the position the operations see.
  std::vector<std::uint8_t> window_;
  std::size_t windowBytes_ = 32 * 1024;
  std::int64_t windowStart_ = 0;
  std::size_t windowLength_ = 0;
  std::int64_t messagePos_ = 0;
  bool fileAtMessagePos_ = true;   // the file's own position is messagePos_
  std::string indexName_;
  std::array<MessageIndexRecord, IndexPageSize> page_{};
  std::uint16_t currentPage_ = 0;
  bool pageLoaded_ = false;
  std::int32_t lastUsed_ = -1;
  std::int32_t lastPage_ = 0;
  bool open_ = false;
  SerialSource serialSource_;
  std::optional<std::uint16_t> highestMsgNumber_;
};

// The base name as the files are named: letters a to z upper-cased, every other byte kept.
std::string UpperBaseName(std::string_view baseName);

// Sets PostDate, PostTime and PostWeekday of a record from a DOS date and time.
void StampPostTime(MessageIndexRecord& record, const host::DosDate& date, const host::DosTime& time);

}  // namespace bbs
