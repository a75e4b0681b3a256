// DOS text files: lines ended by CR LF, Ctrl-Z ends the input, lines of at most 255 characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace host {

// Reads a text file buffered. ReadLine takes the characters up to the line end (CR LF, a lone CR
// or a lone LF) into a string of at most 255 characters and skips the rest of a longer line.
// ReadChar gives the bytes as stored (CR and LF included) and the byte 26 once the input ends.
class TextReader {
 public:
  static constexpr std::size_t MaxLine = 255;
  static constexpr std::uint8_t CtrlZ = 26;

  TextReader() = default;
  static Result<TextReader> Open(std::string_view dosPath, Sharing sharing = Sharing::Compatibility);

  bool IsOpen() const { return file_.IsOpen(); }
  bool AtEnd();                       // physical end, or a Ctrl-Z next
  Result<std::string> ReadLine();     // an empty line at the end
  // 26 at the end. Cheap: the stored message reader takes whole files this way.
  Result<std::uint8_t> ReadChar() {
    if (next_ < buffer_.size() && static_cast<std::uint8_t>(buffer_[next_]) != CtrlZ) {
      return static_cast<std::uint8_t>(buffer_[next_++]);
    }
    return ReadCharAtBufferEnd();
  }
  Status Close() { return file_.Close(); }

 private:
  Result<std::uint8_t> ReadCharAtBufferEnd();
  Status Fill();
  File file_;
  std::string buffer_;
  std::size_t next_ = 0;
  bool physicalEnd_ = false;
};

enum class WriteMode { Replace, Append };

// Writes a text file buffered; WriteLine ends lines with CR LF. Close flushes and reports errors.
class TextWriter {
 public:
  TextWriter() = default;
  TextWriter(TextWriter&&) noexcept = default;
  TextWriter& operator=(TextWriter&& other) noexcept;   // flushes and closes the file it had
  ~TextWriter();

  // Replace creates or empties the file; Append opens an existing file at its end, or creates it.
  static Result<TextWriter> Open(std::string_view dosPath, WriteMode mode);

  bool IsOpen() const { return file_.IsOpen(); }
  Status Write(std::string_view bytes);
  Status WriteLine(std::string_view bytes = {});
  Status Flush();
  Status Close();

 private:
  File file_;
  std::string pending_;
};

}  // namespace host
