// A small console user for the terminal tests: draws known screens, echoes keys, waits to be killed.
//   console_demo screens N DUMP   terminal bytes of screens 1..N on standard output, the text
//                                 screen after them in DUMP (one row a line, "cc:aa" hex cells)
//   console_demo alternate        a line, the alternate screen until a key, a line after it
//   console_demo keys             "ready", then every key as "code scan" until q or the end of input
//   console_demo wait             "ready" and its process id, then waits for a key in raw mode
//   console_demo lines N          N numbered lines through the console, then status 0
//   console_demo exit | throw     raw mode, then "ready" and the end without Stop: through
//                                 exit, or through a run-time failure that nobody catches
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>

#include <unistd.h>

#include "platform/console.h"
#include "platform/failure.h"

namespace console = host::console;

namespace {

void Text(int x, int y, std::uint8_t attribute, const std::string& text) {
  console::GotoXY(x, y);
  console::SetAttribute(attribute);
  console::Write(text);
}

void DrawScreen(int number) {
  switch (number) {
    case 1: {   // every attribute once: 16 foregrounds on 8 backgrounds, blinking and not
      console::SetAttribute(0x07);
      console::ClearWindow();
      for (int attribute = 0; attribute < 256; ++attribute) {
        const int x = 1 + (attribute % 32) * 2;
        const int y = 1 + attribute / 32;
        Text(x, y, static_cast<std::uint8_t>(attribute), "A");
      }
      std::string glyphs;
      for (int byte = 1; byte < 256; ++byte) glyphs += static_cast<char>(byte);
      console::GotoXY(1, 10);
      console::SetAttribute(0x1E);
      console::Write(glyphs);   // wraps over four rows
      break;
    }
    case 2: {   // a framed window written over part of the first screen, then scrolled
      for (int x = 20; x <= 60; ++x) {
        console::WriteCell(x, 12, {0xC4, 0x0F});
        console::WriteCell(x, 20, {0xC4, 0x0F});
      }
      console::SetWindow({21, 13, 59, 19});
      console::SetAttribute(0x4F);
      console::ClearWindow();
      for (int line = 1; line <= 10; ++line) {
        console::Write("Line " + std::to_string(line) + " in the window");
        console::NewLine();
      }
      console::SetAttribute(0x8E);
      console::Write("blinking yellow on black");
      break;
    }
    case 3: {   // small changes: a cleared end of line, one cell, the cursor hidden
      console::SetWindow({1, 1, 80, 25});
      console::GotoXY(5, 3);
      console::SetAttribute(0x30);
      console::ClearToEndOfLine();
      console::WriteCell(80, 25, {'Z', 0x2A});
      console::SetCursorShape(9, 0);
      break;
    }
    default: break;
  }
  console::Flush();
}

int Screens(int count, const char* dumpPath) {
  console::Options options;
  options.terminalOutput = true;
  options.input = std::string();
  options.output = [](std::string_view bytes) { std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size())); };
  console::Start(options);
  console::EnterAlternateScreen();
  for (int number = 1; number <= count; ++number) DrawScreen(number);
  std::cout.flush();
  std::ofstream dump(dumpPath);
  const host::TextScreen& screen = console::Screen();
  for (int row = 1; row <= host::TextScreen::Rows; ++row) {
    for (int column = 1; column <= host::TextScreen::Columns; ++column) {
      const host::Cell cell = screen.At(column, row);
      dump << std::hex << std::setw(2) << std::setfill('0') << int{cell.character} << ':' << std::setw(2)
           << int{cell.attribute} << (column < host::TextScreen::Columns ? " " : "\n");
    }
  }
  dump << std::dec << screen.CursorColumn() << ' ' << screen.CursorRow() << ' ' << screen.CursorVisible() << '\n';
  return 0;
}

void Line(const std::string& text) {
  console::Write(text);
  console::NewLine();
}

int Alternate() {
  console::Start();
  Line("before the alternate screen");
  const int column = console::WhereX();
  const int row = console::WhereY();
  console::EnterAlternateScreen();
  console::SetAttribute(0x1F);
  console::ClearWindow();
  Text(10, 5, 0x1E, "inside the alternate screen: press a key");
  console::ReadKey();
  console::LeaveAlternateScreen();
  console::SetWindow({1, 1, 80, 25});
  console::GotoXY(column, row);
  console::SetAttribute(0x07);
  Line("after the alternate screen");
  console::Stop();
  return 0;
}

int Keys() {
  console::Start();
  console::KeyPressed();   // the keyboard is raw from here
  Line("ready");
  for (;;) {
    const auto key = console::ReadKey();
    if (!key) break;
    Line(std::to_string(key->code) + " " + std::to_string(key->scan));
    if (key->code == 'q') break;
  }
  Line(console::InputEnded() ? "end of input" : "done");
  console::Stop();
  return 0;
}

int Wait() {
  console::Start();
  Line("ready, process " + std::to_string(::getpid()));
  console::ReadKey();
  console::Stop();
  return 0;
}

int Lines(int count) {
  console::Start();
  for (int line = 1; line <= count; ++line) Line("line " + std::to_string(line));
  console::Stop();
  return 0;
}

int EndWithoutStop(const std::string& how) {
  console::Start();
  console::KeyPressed();
  Line("ready");
  console::UiWait(300);
  if (how == "throw") host::Fail(5);
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "screens" && argc > 3) return Screens(std::stoi(argv[2]), argv[3]);
  if (mode == "alternate") return Alternate();
  if (mode == "lines" && argc > 2) return Lines(std::stoi(argv[2]));
  if (mode == "keys") return Keys();
  if (mode == "wait") return Wait();
  if (mode == "exit" || mode == "throw") return EndWithoutStop(mode);
  std::cerr << "usage: console_demo screens N DUMP | alternate | keys | wait | lines N | exit | throw\n";
  return 2;
}
