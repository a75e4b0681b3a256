// dcmail's two readers of text it does not write: its settings file (NAME=value lines in the
// shell's syntax, which a sysop edits) and crashmail's prefs (which crashmail rewrites, with area
// tags that came in packets). Both are taken as untrusted text: any bytes give a result or a
// refusal, in time linear in the input.
// Input: part the settings text, the rest the prefs text.
#include <string>

#include "contrib/dcmail/prefs.h"
#include "contrib/dcmail/settings_file.h"
#include "fuzz/fuzz_support.h"

namespace {

bool NameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

void CheckSettings(const std::string& text) {
  const dcmail::SettingsText settings = dcmail::ParseSettingsText(text);
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  fuzz::Expect(settings.badLine >= 0 && static_cast<std::size_t>(settings.badLine) <= lines,
               "the bad line is not a line of the file");
  fuzz::Expect((settings.badLine == 0) == settings.why.empty(), "a bad line without a reason, or a reason without one");
  for (const auto& [name, value] : settings.values) {
    fuzz::Expect(!name.empty(), "an empty setting name");
    for (char c : name) fuzz::Expect(NameCharacter(c), "a setting name that is no shell name");
    fuzz::Expect(value.size() <= text.size(), "a value longer than the file");
  }
}

void CheckPrefs(const std::string& text) {
  const dcmail::Prefs prefs = dcmail::ParsePrefs(text);
  for (const dcmail::MessageArea& area : prefs.areas) {
    fuzz::Expect(area.tag.size() + area.aka.size() + area.directory.size() <= text.size(),
                 "an area holds more than the file");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::string settings = input.Part();
  const std::string prefs = input.Rest();
  CheckSettings(settings);
  CheckSettings(prefs);   // the longer text, up to the whole input, through the same reader
  CheckPrefs(prefs);
  CheckPrefs(settings);
  return 0;
}
