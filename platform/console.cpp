// The PC text console on the host: every write goes into the text screen, and from there to a
// terminal (streamed lines, or the whole screen on the alternate screen) or to a plain transcript.
#include "platform/console.h"

#include <array>

#include "platform/console_transcript.h"
#include "platform/cp437.h"
#include "platform/standard_error.h"
#include "platform/process.h"
#include "platform/run_lines.h"
#include "platform/terminal.h"
#include "platform/terminal_renderer.h"
#include "platform/transcript_output.h"

namespace host::console {

namespace {

constexpr long FlushIntervalMs = 40;            // a terminal sees progress at least this often
constexpr std::size_t FlushSizeBytes = 65536;   // and never waits for more than this

enum class KeySource { Script, Descriptor };

struct ConsoleState {
  bool terminalOutput = false;
  std::function<void(std::string_view)> output;
  std::function<TerminalSize()> terminalSize;
  TextScreen screen;
  TerminalRenderer renderer;
  Transcript transcript{[](std::string_view line) { Emit(line); }};
  std::string programName;   // a run of a program (not a test): its opening and closing lines
  std::string openingLine;
  bool failuresInLog = false;   // standard error goes to the same log as the transcript
  long startedMs = 0;
  long lastFlushMs = 0;

  KeyDecoder decoder{KeyDecoder::Mode::LfIsEnter};
  KeySource source = KeySource::Script;
  bool inputEnded = true;
  bool rawKeyboardWanted = false;   // standard input is a terminal: raw mode from the first key read
  bool rawKeyboard = false;
  bool started = false;

  static void Emit(std::string_view bytes);
};

ConsoleState& State() {
  static ConsoleState state;
  return state;
}

void ConsoleState::Emit(std::string_view bytes) {
  ConsoleState& state = State();
  if (state.output) state.output(bytes);
  else if (!state.terminalOutput) GatherStandardOutput(bytes);   // a transcript: large writes
  else terminal::WriteAll(terminal::StandardOutput, bytes);
}

bool FullScreen() { return State().renderer.CurrentMode() == TerminalRenderer::Mode::FullScreen; }

void SendRendered() {
  ConsoleState& state = State();
  if (!state.renderer.HasOutput()) return;
  ConsoleState::Emit(state.renderer.TakeOutput());
}

// Asked at each flush of the full screen, so that a terminal made larger gets its screen back
// even where no SIGWINCH arrives.
void ShowNoticeWhileTooSmall() {
  ConsoleState& state = State();
  TerminalSize size;
  if (state.terminalSize) {
    size = state.terminalSize();
  } else {
    const terminal::Size found = terminal::TerminalSize(terminal::StandardOutput);
    size = {found.columns, found.rows};
  }
  const bool known = size.columns > 0 && size.rows > 0;
  if (known && (size.columns < TextScreen::Columns || size.rows < TextScreen::Rows)) {
    state.renderer.ShowTooSmall(size.columns, size.rows);
  } else {
    state.renderer.ShowScreenAgain();
  }
}

void FlushNow() {
  ConsoleState& state = State();
  if (!state.terminalOutput) FlushStandardOutput();
  if (!state.terminalOutput || !state.started) return;
  if (terminal::TakeResize()) state.renderer.Invalidate();
  if (FullScreen()) {
    ShowNoticeWhileTooSmall();
    state.renderer.Render(state.screen);
  } else {
    state.renderer.ShowCursor(state.screen.CursorVisible());
  }
  SendRendered();
  state.lastFlushMs = terminal::NowMs();
}

// Long work without waits still shows its progress on a terminal.
void FlushNowAndThen() {
  ConsoleState& state = State();
  if (!state.terminalOutput) return;
  if (state.renderer.PendingBytes() >= FlushSizeBytes || terminal::NowMs() - state.lastFlushMs >= FlushIntervalMs) {
    FlushNow();
  }
}

void UpdateEmergencyReset() {
  ConsoleState& state = State();
  terminal::SetEmergencyReset(state.terminalOutput ? state.renderer.EmergencyReset() : std::string());
}

void StopAtExit() { Stop(); }

// The terminal goes into raw mode when keys are first wanted, so that a program that never
// reads one (and the commands it runs) leaves the terminal as the user had it.
void ReadInput(bool wait) {
  ConsoleState& state = State();
  if (state.inputEnded || state.source != KeySource::Descriptor) return;
  if (state.rawKeyboardWanted && !state.rawKeyboard) {
    state.rawKeyboard = terminal::EnterRawMode(terminal::StandardInput);
    state.rawKeyboardWanted = state.rawKeyboard;
  }
  const int timeout = !wait ? 0 : state.decoder.Pending() ? KeyDecoder::EscapeTimeoutMs : -1;
  const terminal::Input ready = terminal::WaitForInput(terminal::StandardInput, timeout);
  if (ready == terminal::Input::Resized) {
    state.decoder.Tick(terminal::NowMs());
    return;
  }
  if (ready == terminal::Input::Timeout) {
    // A wait that ran its whole timeout for the rest of a sequence ends it, even where the clock
    // does not move (faketime -f): a lone Esc never waits for the next key.
    if (timeout > 0) state.decoder.Expire();
    else state.decoder.Tick(terminal::NowMs());
    return;
  }
  std::array<std::uint8_t, 256> buffer{};
  const std::size_t got = ready == terminal::Input::Ended
                              ? 0
                              : terminal::ReadAvailable(terminal::StandardInput, buffer.data(), buffer.size());
  if (got == 0) {
    state.decoder.Finish();
    state.inputEnded = true;
    return;
  }
  const long now = terminal::NowMs();
  for (std::size_t i = 0; i < got; ++i) state.decoder.Feed(buffer[i], now);
}

}  // namespace

void Start(std::string_view programName) {
  terminal::OpenMissingStandardStreams();
  Options options;
  options.terminalOutput = terminal::IsTerminal(terminal::StandardOutput) &&
                           TerminalRenderer::Understands(Environment("TERM"));
  options.terminalInput = terminal::IsTerminal(terminal::StandardInput);
  Start(options);
  ConsoleState& state = State();
  state.programName = std::string(programName);
  state.startedMs = terminal::NowMs();
  if (!state.terminalOutput && !state.programName.empty()) {
    if (Environment("DRAVELON_TRANSCRIPT") == "brief") state.transcript.SetBrief({});
    state.failuresInLog = terminal::SameOpenFile(terminal::StandardOutput, 2);
    state.openingLine = RunOpeningLine(state.programName, Arguments(), Today(), TimeOfDay(), BoardHome());
    state.transcript.Opening(state.openingLine);
    ArmClosingLineAtSignal(state.programName, Arguments(),
                           state.transcript.OpeningPending() ? state.openingLine : std::string());
    SetStandardErrorNote([](std::string_view line) {
      ConsoleState& current = State();
      if (!current.started || current.terminalOutput) return;
      current.transcript.Failure(line, !current.failuresInLog);
    });
  }
  state.rawKeyboardWanted = options.terminalInput;
  terminal::InstallExitHandlers(StopAtExit);
  UpdateEmergencyReset();
}

void Start(const Options& options) {
  ConsoleState& state = State();
  if (state.started) Stop();
  state.terminalOutput = options.terminalOutput;
  state.output = options.output;
  state.terminalSize = options.terminalSize;
  state.screen = TextScreen();
  state.renderer = TerminalRenderer();
  state.transcript = Transcript([](std::string_view line) { ConsoleState::Emit(line); });
  state.programName.clear();
  state.openingLine.clear();
  state.failuresInLog = false;
  SetStandardErrorNote(nullptr);
  state.lastFlushMs = terminal::NowMs();
  state.decoder = KeyDecoder(options.terminalInput ? KeyDecoder::Mode::Terminal : KeyDecoder::Mode::LfIsEnter);
  state.rawKeyboardWanted = false;
  state.rawKeyboard = false;
  state.inputEnded = false;
  if (options.input) {
    state.source = KeySource::Script;
    for (char byte : *options.input) state.decoder.Feed(static_cast<std::uint8_t>(byte), 0);
    state.decoder.Finish();
    state.inputEnded = true;
  } else {
    state.source = KeySource::Descriptor;
  }
  state.started = true;
  SetStandardErrorFlush([] { if (State().started) FlushNow(); });
}

void Stop() {
  ConsoleState& state = State();
  if (!state.started) return;
  state.started = false;
  if (state.terminalOutput) {
    state.renderer.Finish();
    SendRendered();
  } else {
    state.transcript.Finish();
    FlushStandardOutput();
  }
  if (state.rawKeyboard) terminal::RestoreMode();
  state.rawKeyboard = false;
  state.rawKeyboardWanted = false;
  terminal::SetEmergencyReset({});
  ReleaseStandardError();   // reports held while the full screen was up, now that it is gone
}

void Stop(int errorlevel) {
  ConsoleState& state = State();
  if (state.started && !state.terminalOutput && !state.programName.empty()) {
    state.transcript.Finish();
    const long took = terminal::NowMs() - state.startedMs;
    DisarmClosingLineAtSignal();
    state.transcript.Closing(RunClosingLine(state.programName, Arguments(), errorlevel, took),
                             RunOneLine(state.openingLine, errorlevel, took));
  }
  Stop();
}

bool OutputIsTerminal() { return State().terminalOutput; }

const TextScreen& Screen() { return State().screen; }

void Write(std::string_view glyphs) {
  ConsoleState& state = State();
  TextScreen& screen = state.screen;
  for (char byte : glyphs) {
    const auto glyph = static_cast<std::uint8_t>(byte);
    const int column = screen.CursorColumn();
    const int row = screen.CursorRow();
    const bool wraps = screen.WhereX() == screen.Window().x2 - screen.Window().x1 + 1;
    const std::uint8_t attribute = screen.Attribute();
    const unsigned scrolls = screen.Scrolls();
    if (!state.terminalOutput) state.transcript.Glyph(column, row, screen.Window().x1, glyph);
    screen.WriteGlyph(glyph);
    if (!state.terminalOutput) {
      // A wrap ends the line, also on a window's bottom row, where the window scrolls and the
      // line moves up with it.
      if (!wraps) continue;
      state.transcript.EndLine(row);
      if (screen.Scrolls() != scrolls) state.transcript.Scroll(screen.Window());
      continue;
    }
    if (FullScreen()) continue;
    state.renderer.LineGlyph(column, row, Cell{glyph, attribute});
    if (wraps) state.renderer.LineNewLine(screen.CursorColumn(), screen.CursorRow());
  }
  FlushNowAndThen();
}

void NewLine() {
  ConsoleState& state = State();
  const int row = state.screen.CursorRow();
  const unsigned scrolls = state.screen.Scrolls();
  state.screen.NewLine();
  if (!state.terminalOutput) {
    state.transcript.EndLine(row);
    if (state.screen.Scrolls() != scrolls) state.transcript.Scroll(state.screen.Window());
    return;
  }
  if (!FullScreen()) state.renderer.LineNewLine(state.screen.CursorColumn(), state.screen.CursorRow());
  FlushNowAndThen();
}

void GotoXY(int x, int y) { State().screen.GotoXY(x, y); }

int WhereX() { return State().screen.WhereX(); }
int WhereY() { return State().screen.WhereY(); }

void SetWindow(Rect window) { State().screen.SetWindow(window); }

Rect Window() { return State().screen.Window(); }

// What a clear takes away was on the screen: a transcript keeps the rows it ends.
void ClearWindow() {
  ConsoleState& state = State();
  if (!state.terminalOutput) state.transcript.Leave(state.screen.Window());
  state.screen.ClearWindow();
}

void ClearToEndOfLine() {
  ConsoleState& state = State();
  TextScreen& screen = state.screen;
  screen.ClearToEndOfLine();
  if (!state.terminalOutput) {
    state.transcript.ClearToEnd(screen.CursorColumn(), screen.Window().x2, screen.CursorRow());
    return;
  }
  if (!FullScreen()) state.renderer.LineClearToEnd(screen.CursorColumn(), screen.CursorRow(), screen.Attribute());
}

std::uint8_t Attribute() { return State().screen.Attribute(); }
void SetAttribute(std::uint8_t attribute) { State().screen.SetAttribute(attribute); }

void SetForeground(std::uint8_t colour) {
  TextScreen& screen = State().screen;
  const auto blink = static_cast<std::uint8_t>(colour >= 16 ? 0x80 : 0x00);
  screen.SetAttribute(static_cast<std::uint8_t>((screen.Attribute() & 0x70) | (colour & 0x0F) | blink));
}

void SetBackground(std::uint8_t colour) {
  TextScreen& screen = State().screen;
  screen.SetAttribute(static_cast<std::uint8_t>((screen.Attribute() & 0x8F) | ((colour & 0x07) << 4)));
}

Cell ReadCell(int column, int row) { return State().screen.At(column, row); }
void WriteCell(int column, int row, Cell cell) {
  ConsoleState& state = State();
  if (!state.terminalOutput) state.transcript.Overwrite(column, row);
  state.screen.Put(column, row, cell);
}

void FinishRow() {
  ConsoleState& state = State();
  if (!state.terminalOutput) state.transcript.FinishRow(state.screen.CursorRow());
}

void TranscriptNote(std::string_view glyphs) {
  ConsoleState& state = State();
  if (state.terminalOutput || !state.started || state.transcript.Brief()) return;
  std::string text;
  for (char byte : glyphs) cp437::AppendGlyph(text, static_cast<std::uint8_t>(byte));
  state.transcript.Note(text);
}

void KeepRow() {
  ConsoleState& state = State();
  if (!state.terminalOutput) state.transcript.Keep(state.screen.CursorRow());
}

void SetIdleRow(std::function<bool(std::string_view glyphs)> idle) {
  ConsoleState& state = State();
  if (state.transcript.Brief()) state.transcript.SetBrief(std::move(idle));
}

bool BriefTranscript() { return State().transcript.Brief(); }

void SetCursorShape(std::uint8_t startLine, std::uint8_t endLine) {
  State().screen.SetCursorShape(startLine, endLine);
}

void EnterAlternateScreen() {
  ConsoleState& state = State();
  if (!state.terminalOutput) return;
  state.renderer.EnterFullScreen();
  UpdateEmergencyReset();
  FlushNow();
  HoldStandardError();
}

void LeaveAlternateScreen() {
  ConsoleState& state = State();
  if (!state.terminalOutput) return;
  state.renderer.LeaveFullScreen();
  UpdateEmergencyReset();
  FlushNow();
  ReleaseStandardError();
}

void Flush() { FlushNow(); }

bool KeyPressed() {
  ConsoleState& state = State();
  if (!state.decoder.HasKey()) {
    ReadInput(false);
    if (state.source == KeySource::Descriptor) state.decoder.Tick(terminal::NowMs());
  }
  return state.decoder.HasKey();
}

std::optional<Key> ReadKey() {
  ConsoleState& state = State();
  // A menu or a prompt is readable off a terminal before the key is awaited.
  if (!state.terminalOutput && state.started) {
    state.transcript.Finish();
  }
  FlushNow();
  while (!state.decoder.HasKey() && !state.inputEnded) {
    ReadInput(true);
    FlushNow();   // a terminal that changed its size is drawn anew while the key is awaited
  }
  return state.decoder.NextKey();
}

bool InputEnded() {
  ConsoleState& state = State();
  if (!state.decoder.HasKey()) ReadInput(false);
  return state.inputEnded && !state.decoder.HasKey();
}

void UiWait(int milliseconds) {
  if (!State().terminalOutput) return;
  FlushNow();
  terminal::Sleep(milliseconds);
}

void Tone(int hertz, int milliseconds) {
  (void)hertz;   // a terminal has one bell
  ConsoleState& state = State();
  if (!state.terminalOutput) return;
  state.renderer.Bell();
  FlushNow();
  terminal::Sleep(milliseconds);
}

}  // namespace host::console
