// What every fuzz target shares: the scratch board directory, the input parts and the checks.
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>

#include "platform/console.h"

namespace fuzz {
namespace {

namespace fs = std::filesystem;

// The /proc holder check costs most of a run and finds nothing in a scratch board that no other
// process touches: off for the whole fuzz process, before the first file is opened.
const bool holderCheckOff = [] {
  ::setenv("DRAVELON_HOLDER_CHECK", "off", 1);
  return true;
}();

// One scratch directory per process, below TMPDIR, removed when the process ends normally.
struct Scratch {
  fs::path root;
  Scratch() {
    (void)holderCheckOff;
    root = fs::temp_directory_path() / ("dravelon-fuzz-" + std::to_string(std::random_device{}()));
    fs::create_directories(root);
    root = fs::canonical(root);
    // Only drive C: is mapped, and it is the scratch directory.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      std::string name = std::string("DRAVELON_DRIVE_") + letter;
      if (letter == 'C') ::setenv(name.c_str(), root.c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    ::setenv("DBBS", ".", 1);
    ::unsetenv("COMSPEC");
  }
  ~Scratch() {
    std::error_code ignored;
    fs::current_path(root.parent_path(), ignored);
    fs::remove_all(root, ignored);
  }
};

Scratch& TheScratch() {
  static Scratch scratch;
  return scratch;
}

}  // namespace

// An exhausted input yields zeros, so targets need no check for short data.
std::uint8_t Input::Byte() {
  if (bytes_.empty()) return 0;
  auto byte = static_cast<std::uint8_t>(bytes_.front());
  bytes_.remove_prefix(1);
  return byte;
}

// The low byte comes first: 0x34 then 0x12 gives 0x1234. Separate statements fix the order of the
// two reads.
std::uint16_t Input::Word() {
  std::uint16_t low = Byte();
  std::uint16_t high = Byte();
  return static_cast<std::uint16_t>(low | (high << 8));
}

// A two-byte length leads the part and is cut to what is left: a length of 500 with 20 bytes
// remaining takes those 20, and Rest then returns nothing.
std::string Input::Part() {
  std::size_t length = Word();
  length = std::min(length, bytes_.size());
  std::string part(bytes_.substr(0, length));
  bytes_.remove_prefix(length);
  return part;
}

std::string Input::Rest() {
  std::string rest(bytes_);
  bytes_ = {};
  return rest;
}

void FreshBoard() {
  const fs::path& root = TheScratch().root;
  // The working directory is set again for each input, since DBBS is "." and the board's paths are
  // relative.
  fs::current_path(root);
  for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
    // Give back write bits a target may have taken, so that everything can go.
    std::error_code ignored;
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(entry.path());
  }
  for (const char* folder : {"DATA", "TEXT", "MSGS", "MAIL"}) fs::create_directory(root / folder);
}

// The folder in the path must already exist, so FreshBoard comes first.
void Put(const std::string& relative, std::string_view bytes) {
  std::ofstream out(TheScratch().root / relative, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Expect(static_cast<bool>(out), "a fixture file could not be written");
}

// A file that cannot be opened reads as empty; Exists tells a missing file from an empty one.
std::string Get(const std::string& relative) {
  std::ifstream in(TheScratch().root / relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& relative) { return fs::exists(TheScratch().root / relative); }

// "MAIL\" passes and so does an empty path; "\MAIL" and anything containing ".." do not.
bool StaysInside(std::string_view dosPath) {
  if (dosPath.find("..") != std::string_view::npos) return false;
  return dosPath.empty() || (dosPath.front() != '\\' && dosPath.front() != '/');
}

bbs::SystemConfig BoardConfig() {
  bbs::SystemConfig config{};
  // These folders are among those FreshBoard creates.
  config.DataPath = "DATA\\";
  config.TextPath = "TEXT\\";
  config.MessagePath = "MSGS\\";
  config.SystemName = "Fuzz Board";
  return config;
}

std::string Bytes(const bbs::SystemConfig& config) { return RecordBytes(config); }

void StartConsole(std::string keys) {
  host::console::Options options;
  options.output = [](std::string_view) {};
  options.input = std::move(keys);
  host::console::Start(options);
}

void StopConsole() { host::console::Stop(); }

void Expect(bool condition, const char* what) {
  if (condition) return;
  std::cerr << "fuzz check failed: " << what << std::endl;
  // Aborting makes the fuzzer record the input as a crash.
  std::abort();
}

}  // namespace fuzz
