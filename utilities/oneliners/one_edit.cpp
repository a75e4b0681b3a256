// 1EDIT: the oneliner editor. RUMOR.DAT is loaded whole, paged one oneliner at a time, and
// written back whole on quitting when anything was changed (beside the old file, then renamed).
#include <cstdint>
#include <optional>
#include <string>

#include "platform/ascii_case.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/failure_report.h"
#include "platform/file.h"
#include "utilities/oneliners/oneliner_list.h"
#include "utilities/oneliners/pipe_colours.h"
#include "utilities/shell/console_library.h"
#include "utilities/shell/dvu_state.h"
#include "utilities/shell/field_editor.h"
#include "utilities/shell/function_window.h"
#include "utilities/shell/functions.h"

namespace dvu {
namespace {

constexpr const char* RumorFile = "RUMOR.DAT";
constexpr int OnelinerWidth = 65;
constexpr int StatusRow = 14;

void ShowStatus(const std::string& text) {
  host::console::GotoXY(1, StatusRow);
  host::console::ClearToEndOfLine();
  WriteColoured(Fg(13) + text);
  host::console::FinishRow();   // each status once in a transcript, before the next one replaces it
}

void DrawScreen() {
  const std::string rule = Fg(8) + std::string(OnelinerWidth, '\xC4');
  const std::string bar = Fg(8) + "\xB3";
  WriteColouredAt(1, 1, Fg(13) + "1EDIT - Dravelon Oneliner Editor");
  WriteColouredAt(1, 2, Fg(13) + "Ch" + Fg(5) + "ang" + Fg(8) + "es : " + "\xFE");
  WriteColouredAt(1, 3, rule);
  WriteColouredAt(1, 5, rule);
  WriteColouredAt(1, 8, Fg(13) + "] " + Fg(5) + "Next          " + Fg(13) + "E " + Fg(5) + "Edit    " + bar);
  WriteColouredAt(1, 9, Fg(13) + "[ " + Fg(5) + "Previous      " + Fg(13) + "A " + Fg(5) + "Add     " + bar);
  WriteColouredAt(1, 10, Fg(13) + "G " + Fg(5) + "Goto #        " + Fg(13) + "D " + Fg(5) + "Delete  " + bar);
  WriteColouredAt(1, 11, Fg(13) + "Q " + Fg(5) + "Quit          " + Fg(13) + "  " + Fg(5) + "        " + bar);
  WriteColouredAt(35, 9, Fg(13) + "Co" + Fg(5) + "mma" + Fg(8) + "nd : ");
}

// Warning: two short tones and time to read it.
void WarnTwice() {
  host::console::Tone(500, 75);
  host::console::Tone(500, 75);
  host::console::UiWait(2500);
}

// The last character the keyboard gives for a key: an extended key comes as 0 and its scan
// code, so its command is the scan code (Home, 71, is G).
char CommandCharacter(const host::Key& key) {
  char c = static_cast<char>(key.Extended() ? key.scan : key.code);
  return host::UpperAscii(c);
}

// Waits for a key; keys a person typed ahead while the editor was busy are read too and only
// the last counts. A script's keys are commands one by one. At the end of input the editor quits.
char ReadCommand() {
  std::optional<host::Key> key = host::console::ReadKey();
  if (!key) return 'Q';
  char command = CommandCharacter(*key);
  if (!host::console::OutputIsTerminal()) return command;
  while (host::console::KeyPressed()) {
    std::optional<host::Key> ahead = host::console::ReadKey();
    if (!ahead) break;
    command = CommandCharacter(*ahead);
  }
  return command;
}

void SetFieldForegrounds(std::uint8_t colour) {
  FieldEditorColours().normalFg = colour;
  FieldEditorColours().editFg = colour;
}

void GoToCommand(OnelinerList& list) {
  SetFieldForegrounds(13);
  WriteColouredAt(35, 10, Fg(13) + "Go" + Fg(5) + "to " + Fg(8) + "#? : ");
  SetTextColour(13);
  host::console::GotoXY(45, 10);
  std::string input;
  InputFieldHere(input, 5);
  list.GoTo(TextToLong(input));
  host::console::GotoXY(35, 10);
  host::console::ClearToEndOfLine();
}

void EditCommand(OnelinerList& list) {
  if (list.Empty()) return;
  std::string text = list.At(list.Current()).str();
  ShowStatus("Editing oneliner #" + LongToText(list.Current()));
  SetFieldForegrounds(7);
  EditField(1, 4, text, OnelinerWidth);
  list.StoreCurrent(text);   // also after Esc: the oneliner counts as changed
}

void AddCommand(OnelinerList& list) {
  list.Add("");
  ShowStatus("Adding oneliner");
  SetFieldForegrounds(7);
  std::string text;
  EditField(1, 5, text, OnelinerWidth);
  list.StoreCurrent(text);
}

void DeleteCommand(OnelinerList& list) {
  if (list.Empty()) return;
  int reported = list.DeleteCurrent();
  ShowStatus("Deleted #" + LongToText(reported));
  host::console::UiWait(500);
}

void RunCommands(OnelinerList& list) {
  for (;;) {
    SetTextColour(7);
    host::console::GotoXY(1, 4);
    host::console::ClearToEndOfLine();
    if (!list.Empty()) WritePipeCoded(list.At(list.Current()).view());
    ShowStatus(LongToText(list.Current()) + " out of " + LongToText(list.Count()));
    if (list.Changed()) WriteColouredAt(11, 2, Fg(14) + "\xFE");
    SetTextColour(13);
    host::console::GotoXY(45, 9);
    switch (ReadCommand()) {
      case ']': list.Next(); break;
      case '[': list.Previous(); break;
      case 'G': GoToCommand(list); break;
      case 'E': EditCommand(list); break;
      case 'A': AddCommand(list); break;
      case 'D': DeleteCommand(list); break;
      case 'Q': host::console::ClearWindow(); return;
      default: break;
    }
  }
}

// The whole file as it stands; the file is not created when it is missing.
host::Result<std::string> ReadRumorFile(const std::string& path) {
  host::Result<host::File> opened = host::File::Open(path, State().openMode);
  if (!opened.ok()) return opened.status();
  host::File file = std::move(opened).value();
  std::int64_t size = host::Check(file.Size());
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (size > 0) host::Check(file.Read(bytes.data(), bytes.size()));
  host::Check(file.Close());
  return bytes;
}

void SaveRumorFile(const std::string& path, const OnelinerList& list) {
  std::string bytes = list.ToBytes();
  host::ReplacementFile replacement = host::Check(host::ReplacementFile::Begin(path));
  host::Check(replacement.Write(bytes));
  host::Check(replacement.Commit());
}

}  // namespace

void OneEdit() {
  // The editor's screen fills the window; its texts keep the frame's colour until they set their own.
  FunctionWindow window("1EDIT", {1, 5, 80, 20}, FrameColours.foreground);
  std::string path = DataFile(RumorFile);
  host::Result<std::string> bytes = ReadRumorFile(path);
  if (!bytes.ok()) {
    window.ReportOpenError(RumorFile, path, bytes.error());
    return;
  }

  DrawScreen();
  ShowStatus("Loading file into memory");
  OnelinerList list = OnelinerList::FromBytes(bytes.value());
  if (bytes.value().size() % sizeof(Oneliner) != 0) {
    // Only whole records are oneliners; a save writes those alone.
    ShowStatus("Incomplete last record not loaded");
    WarnTwice();
  } else {
    ShowStatus("File loaded");
  }
  host::console::UiWait(750);

  RunCommands(list);

  if (list.Changed()) {
    ShowStatus("Saving changes");
    SaveRumorFile(path, list);
  }
  SetTextColour(7);
  host::console::UiWait(250);
}

}  // namespace dvu
