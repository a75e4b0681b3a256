// Buffered bulletin output into a replacement file.
#include "utilities/bulletins/bulletin_writer.h"

#include "platform/failure.h"

namespace dvu {

// Gathers lines in memory and hands them to the replacement file in blocks, which Commit then puts
// in place.
BulletinWriter::BulletinWriter(std::string_view dosPath)
    : file_(host::Check(host::ReplacementFile::Begin(dosPath))) {}

void BulletinWriter::Line(std::string_view text) {
  pending_.append(text);
  pending_.append("\r\n");
  if (pending_.size() >= 32768) Flush();
}

void BulletinWriter::Flush() {
  host::Check(file_.Write(pending_));
  pending_.clear();
}

void BulletinWriter::Commit() {
  // Lines still pending must reach the file before it is committed.
  Flush();
  host::Check(file_.Commit());
}

}  // namespace dvu
