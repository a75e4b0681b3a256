// A small file read whole: its size, then one read of all of it.
#include "contrib/dcmail/whole_file.h"

#include "platform/file.h"

namespace dcmail {

host::Result<std::string> ReadWholeFile(std::string_view path, std::int64_t maxBytes) {
  host::Result<host::File> opened = host::File::Open(path, {host::Access::ReadOnly, host::Sharing::DenyNone});
  if (!opened.ok()) return opened.status();
  host::File& file = opened.value();
  host::Result<std::int64_t> size = file.Size();
  if (!size.ok()) return size.status();
  if (size.value() > maxBytes) return host::Status(host::dos::NotEnoughMemory);
  std::string bytes(static_cast<std::size_t>(size.value()), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    host::Result<std::size_t> read = file.ReadSome(bytes.data() + got, bytes.size() - got);
    if (!read.ok()) return read.status();
    if (read.value() == 0) break;   // cut short meanwhile
    got += read.value();
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace dcmail
