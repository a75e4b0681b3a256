// DOS text files: buffered reading of lines and characters up to the end or a Ctrl-Z, and
// buffered writing of CR LF lines.
#include "platform/text_file.h"

#include <algorithm>

namespace host {
namespace {

// Moves text between callers and a file through an in-memory string. For reading, Fill drops the
// consumed front of buffer_ and appends the next block, while the line and character readers
// advance next_ and refill when it reaches the end. A Ctrl-Z is never stepped over, so the text
// stays ended once one is reached. For writing, bytes gather in pending_ until a block's worth is
// there, or until Flush, Close, the destructor or a move assignment sends them.
constexpr std::size_t ReadBlock = 64 * 1024;
constexpr std::size_t WriteBlock = 64 * 1024;
constexpr char CR = '\r';
constexpr char LF = '\n';
// On append, a Ctrl-Z within the last block ends the old text: new text is written over it.
constexpr std::int64_t AppendSearch = 128;

}  // namespace

Result<TextReader> TextReader::Open(std::string_view dosPath, Sharing sharing) {
  Result<File> file = File::Open(dosPath, OpenMode{Access::ReadOnly, sharing});
  if (!file.ok()) return file.status();
  TextReader reader;
  reader.file_ = std::move(file).value();
  return reader;
}

// Success does not promise new bytes: at the physical end it returns ok with nothing added, so
// callers compare next_ with buffer_.size() again afterwards.
Status TextReader::Fill() {
  if (!file_.IsOpen()) return dos::FileNotOpen;
  if (physicalEnd_) return {};
  buffer_.erase(0, next_);
  next_ = 0;
  std::size_t had = buffer_.size();
  buffer_.resize(had + ReadBlock);
  Result<std::size_t> got = file_.ReadSome(buffer_.data() + had, ReadBlock);
  if (!got.ok()) {
    // Takes back the zero bytes resize added, which would otherwise be read as text.
    buffer_.resize(had);
    return got.status();
  }
  buffer_.resize(had + got.value());
  // A short read is not the end; only a count of zero is, and after it the file is not read again.
  if (got.value() == 0) physicalEnd_ = true;
  return {};
}

bool TextReader::AtEnd() {
  // A failed read counts as the end, so a loop that runs until AtEnd stops.
  if (next_ >= buffer_.size() && !Fill().ok()) return true;
  if (next_ >= buffer_.size()) return true;
  return static_cast<std::uint8_t>(buffer_[next_]) == CtrlZ;
}

Result<std::uint8_t> TextReader::ReadCharAtBufferEnd() {
  if (next_ >= buffer_.size()) {
    Status filled = Fill();
    if (!filled.ok()) return filled;
    if (next_ >= buffer_.size()) return CtrlZ;
  }
  auto c = static_cast<std::uint8_t>(buffer_[next_]);
  if (c == CtrlZ) return CtrlZ;   // the end of the text: stays there
  ++next_;
  return c;
}

Result<std::string> TextReader::ReadLine() {
  if (!file_.IsOpen()) return Status(dos::FileNotOpen);
  static constexpr char Ends[] = {CR, LF, static_cast<char>(CtrlZ)};
  std::string line;
  for (;;) {
    if (next_ >= buffer_.size()) {
      Status filled = Fill();
      if (!filled.ok()) return filled;
      if (next_ >= buffer_.size()) return line;
    }
    // The characters up to the next line end or Ctrl-Z in the buffer, as far as the line has room.
    std::string_view rest(buffer_.data() + next_, buffer_.size() - next_);
    std::size_t end = rest.find_first_of(std::string_view(Ends, sizeof Ends));
    std::size_t text = end == std::string_view::npos ? rest.size() : end;
    // Text beyond the limit is dropped but still consumed: of 300 characters in the buffer, 255
    // are kept and next_ moves by 300.
    if (line.size() < MaxLine) line.append(rest.substr(0, std::min(text, MaxLine - line.size())));
    next_ += text;
    if (end == std::string_view::npos) continue;
    char c = buffer_[next_];
    if (static_cast<std::uint8_t>(c) == CtrlZ) return line;
    ++next_;
    if (c == LF) return line;
    // CR LF is one line end, a lone CR another.
    if (next_ >= buffer_.size()) {
      // The CR may be the last byte buffered. Without this refill, an LF opening the next block
      // would be read as an extra empty line.
      Status filled = Fill();
      if (!filled.ok()) return filled;
    }
    if (next_ < buffer_.size() && buffer_[next_] == LF) ++next_;
    return line;
  }
}

TextWriter::~TextWriter() {
  if (!file_.IsOpen()) return;
  (void)Flush();
  (void)file_.Close();
}

TextWriter& TextWriter::operator=(TextWriter&& other) noexcept {
  if (this == &other) return *this;
  if (file_.IsOpen()) {
    (void)Flush();
    (void)file_.Close();
  }
  file_ = std::move(other.file_);
  pending_ = std::move(other.pending_);
  // A moved-from string has no specified content, so it is emptied to keep the other writer from
  // sending the same bytes.
  other.pending_.clear();
  return *this;
}

Result<TextWriter> TextWriter::Open(std::string_view dosPath, WriteMode mode) {
  TextWriter writer;
  if (mode == WriteMode::Replace) {
    Result<File> file = File::Create(dosPath, OpenMode{Access::ReadWrite, Sharing::Compatibility});
    if (!file.ok()) return file.status();
    writer.file_ = std::move(file).value();
    return writer;
  }
  Result<File> file = File::OpenOrCreate(dosPath, OpenMode{Access::ReadWrite, Sharing::Compatibility});
  if (!file.ok()) return file.status();
  writer.file_ = std::move(file).value();
  Result<std::int64_t> size = writer.file_.Size();
  if (!size.ok()) return size.status();
  // A file of 1000 bytes is searched from 872, one of 50 bytes from 0.
  std::int64_t start = size.value() > AppendSearch ? size.value() - AppendSearch : 0;
  std::string tail(static_cast<std::size_t>(size.value() - start), '\0');
  Status moved = writer.file_.Seek(start);
  if (moved.ok() && !tail.empty()) moved = writer.file_.Read(tail.data(), tail.size());
  if (!moved.ok()) return moved;
  std::string::size_type ctrlZ = tail.find(static_cast<char>(TextReader::CtrlZ));
  if (ctrlZ == std::string::npos) return writer;
  // A Ctrl-Z at index 100 of a tail starting at 872 cuts the file at 972, and new text starts
  // there.
  Status cut = writer.file_.Seek(start + static_cast<std::int64_t>(ctrlZ));
  if (cut.ok()) cut = writer.file_.Truncate();
  if (!cut.ok()) return cut;
  return writer;
}

Status TextWriter::Write(std::string_view bytes) {
  if (!file_.IsOpen()) return dos::FileNotOpen;
  pending_.append(bytes);
  if (pending_.size() >= WriteBlock) return Flush();
  return {};
}

Status TextWriter::WriteLine(std::string_view bytes) {
  if (!file_.IsOpen()) return dos::FileNotOpen;
  pending_.append(bytes);
  pending_.append("\r\n");
  if (pending_.size() >= WriteBlock) return Flush();
  return {};
}

Status TextWriter::Flush() {
  if (!file_.IsOpen()) return dos::FileNotOpen;
  if (pending_.empty()) return {};
  Status written = file_.Write(pending_.data(), pending_.size());
  // Cleared after a failed write too, so a later Flush does not send these bytes again.
  pending_.clear();
  return written;
}

Status TextWriter::Close() {
  if (!file_.IsOpen()) return dos::FileNotOpen;
  Status flushed = Flush();
  Status closed = file_.Close();
  // The file is closed even when the flush failed, and the flush error is the one reported first.
  return flushed.ok() ? closed : flushed;
}

}  // namespace host
