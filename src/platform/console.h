#pragma once
// The console: lines to standard output end with CR LF; the error report goes to
// standard error; the final wait reads one line or the end of input. Lines are
// texts (UTF-8); they are written in the console's encoding (console_text.h).
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Sets up the standard streams for the run, before anything is written: a closed
// pipe shows as a failing write instead of ending the process, and on Windows
// the C runtime writes the bytes as given, so that a line ends in CR LF once.
void PrepareConsole();

// The program's arguments after its own name, as UTF-8 text. On Windows they are
// read again from the wide command line, which holds letters the ANSI code page lacks.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Writes the text and CR LF to standard output; a failing write (closed output,
// broken pipe) raises "Stream write error", at the latest at the next flush.
void ConsoleWriteLine(std::string_view text);
// Sends what standard output holds; raises "Stream write error" when that fails.
void ConsoleFlush();
// Writes the text and CR LF to standard error; never raises.
void ConsoleWriteError(const std::string& text);
// Reads one line of standard input; returns at the end of input as well.
void ConsoleWaitForLine();

// Whether the program has its console window to itself, as when it was started
// by a double-click: the window closes as soon as the program ends. Never on POSIX.
bool ConsoleIsOwnWindow();

// Whether standard error is a terminal (progress is shown only there).
bool ConsoleErrorIsTerminal();
// Replaces the progress line on standard error with the text.
void ConsoleShowProgress(const std::string& text);
// Removes the progress line, leaving the cursor at the start of an empty line.
void ConsoleClearProgress();

}  // namespace platform
