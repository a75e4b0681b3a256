// DRAVELON.CFG: the configuration record is read whole from the file's start, or the short file
// is run-time failure 100; the file is never written.
// Input: the file.
#include <algorithm>
#include <cstring>

#include "common/system_config.h"
#include "fuzz/fuzz_support.h"
#include "platform/failure.h"

// The size alone decides which outcome is right: a file of at least one record must load, a
// shorter one must raise the short-read failure. Expect aborts rather than throws, so the catch
// below cannot swallow a failed check.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FreshBoard();
  const std::string file(reinterpret_cast<const char*>(data), size);
  fuzz::Put("DRAVELON.CFG", file);
  const host::OpenMode readOnly{host::Access::ReadOnly, host::Sharing::DenyNone};
  try {
    host::Result<bbs::SystemConfig> loaded = bbs::ReadSystemConfig(bbs::ConfigFileName, readOnly);
    fuzz::Expect(loaded.ok(), "an existing DRAVELON.CFG did not open");
    fuzz::Expect(size >= sizeof(bbs::SystemConfig), "a short DRAVELON.CFG was taken as a record");
    const bbs::SystemConfig& config = loaded.value();
    // This reads a whole record from the input, which the size check above has made sure is there.
    fuzz::Expect(std::memcmp(&config, data, sizeof config) == 0, "the record is not the file's first 7648 bytes");
    for (const auto* text : {&config.DataPath, &config.TextPath, &config.MessagePath, &config.SystemName}) {
      // A length byte of 200 must give a view of 79 characters, one of 12 a view of 12.
      fuzz::Expect(text->view().size() <= 79, "a string read past its field");
      fuzz::Expect(text->view().size() == std::min<std::size_t>(text->length, 79), "a string did not take its length byte");
    }
  } catch (const host::RunTimeFailure& failure) {
    fuzz::Expect(failure.number == host::dos::ShortRead, "a failure other than 100 reading DRAVELON.CFG");
    fuzz::Expect(size < sizeof(bbs::SystemConfig), "a whole record was refused");
  }
  // Both outcomes reach this check, so a refused file must be unchanged as well.
  fuzz::Expect(fuzz::Get("DRAVELON.CFG") == file, "DRAVELON.CFG was changed");
  return 0;
}
