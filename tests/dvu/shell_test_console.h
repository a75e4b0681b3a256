// A transcript console with scripted keys for the shell's tests, and the command line they run with.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/process.h"

namespace dvu::testing {

// Runs the console on scripted keys for the lifetime of one object and gathers its output in a
// transcript. The console calls back into that object, so it must outlive the session, which its
// destructor ends. The helpers below set the program's arguments and read cells from the current
// screen.
class VirtualConsole {
 public:
  explicit VirtualConsole(std::string keys = {}, bool terminalKeys = false) {
    host::console::Options options;
    options.output = [this](std::string_view bytes) { transcript += bytes; };
    options.input = std::move(keys);
    options.terminalInput = terminalKeys;
    host::console::Start(options);
  }
  ~VirtualConsole() { host::console::Stop(); }
  bool Shows(const std::string& text) const { return transcript.find(text) != std::string::npos; }
  std::string transcript;
};

inline void SetCommandLine(std::vector<std::string> words) {
  static std::vector<std::string> storage;
  static std::vector<char*> argv;
  // Static storage keeps the argument pointers valid after the return, until the next call
  // replaces them.
  storage = std::move(words);
  storage.insert(storage.begin(), "dvu");
  argv.clear();
  // Pointers are taken only after the insertion, which may move the strings. For "onetime" the
  // count is 2, and the closing null is not counted.
  for (std::string& word : storage) argv.push_back(word.data());
  argv.push_back(nullptr);
  host::SetArguments(static_cast<int>(storage.size()), argv.data());
}

inline std::string RowText(int row, int from, int to) {
  std::string text;
  // Both ends are included: 27 to 55 gives 29 characters.
  for (int column = from; column <= to; ++column) {
    text.push_back(static_cast<char>(host::console::Screen().At(column, row).character));
  }
  return text;
}

}  // namespace dvu::testing
