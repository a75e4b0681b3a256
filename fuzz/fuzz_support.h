// What every fuzz target shares: a scratch board directory that each input starts afresh in, the
// input cut into the files it stands for, and the checks that stop a run when a reader misbehaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/system_config.h"
#include "platform/failure.h"

namespace fuzz {

// The fuzz input taken apart from the front: a part is a 16-bit little-endian length and that
// many bytes (fewer when the input ends first); the rest is whatever is left.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size)
      : bytes_(reinterpret_cast<const char*>(data), size) {}
  std::uint8_t Byte();
  std::uint16_t Word();
  std::string Part();
  std::string Rest();

 private:
  std::string_view bytes_;
};

// Empties the scratch directory, makes DATA, TEXT, MSGS and MAIL in it and makes it current.
// Drive C: stands for the scratch directory; no other drive is mapped.
void FreshBoard();

// Files of the scratch directory by their path below it ("DATA/USERS.DAT").
void Put(const std::string& relative, std::string_view bytes);
std::string Get(const std::string& relative);   // empty when missing
bool Exists(const std::string& relative);

// Whether a directory or file name taken from a fuzzed record keeps the programs inside the
// scratch directory: no "..", and not rooted ("\BBS" and "/srv" are host paths).
bool StaysInside(std::string_view dosPath);

// The board's configuration: DataPath DATA\, TextPath TEXT\, MessagePath MSGS\.
bbs::SystemConfig BoardConfig();
std::string Bytes(const bbs::SystemConfig& config);

// A transcript console whose output goes nowhere, with scripted keys.
void StartConsole(std::string keys = {});
void StopConsole();

// Runs the functions; the run-time failure that ended them, if one did.
template <class Functions>
std::optional<host::RunTimeFailure> Catching(Functions&& functions) {
  try {
    std::forward<Functions>(functions)();
  } catch (const host::RunTimeFailure& failure) {
    return failure;
  }
  return std::nullopt;
}

// The same on a console started for them with the scripted keys and stopped after them.
template <class Functions>
std::optional<host::RunTimeFailure> RunOnConsole(Functions&& functions, std::string keys = {}) {
  StartConsole(std::move(keys));
  std::optional<host::RunTimeFailure> failure = Catching(std::forward<Functions>(functions));
  StopConsole();
  return failure;
}

// A broken promise of a reader: the message goes to standard error and the run stops, so that the
// fuzzer keeps the input.
void Expect(bool condition, const char* what);

template <class Record>
std::string RecordBytes(const Record& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof(record));
}

}  // namespace fuzz
