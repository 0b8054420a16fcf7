#pragma once
// The command line as the program receives it. A POSIX program gets its arguments one
// by one; a Windows program gets one line of UTF-16 text and splits it itself, by the
// rules of the C runtime that every Windows program's arguments are written for.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace brx::platform {

// The arguments after the program's name, as UTF-8 (platform/text.hpp says how a
// surrogate without its pair is kept).
std::vector<std::string> program_arguments(int argc, char** argv);

// A Windows command line split into its arguments, the program's name first: blanks
// (space, tab) separate them outside double quotes; 2n backslashes before a quote
// give n and the quote opens or closes a quoted part, 2n+1 give n and a literal
// quote; inside a quoted part two quotes give one; other backslashes are literal. The
// program's name ends at the first blank outside quotes and knows no backslash rule.
std::vector<std::u16string> split_command_line(std::u16string_view line);

// One argument written so that the split above gives it back unchanged, whatever it
// holds; an empty one as "".
std::u16string quote_argument(std::u16string_view arg);

// The command line that has cmd.exe (named by its path) run a batch file (.cmd, .bat)
// with these arguments, each arriving as one argument, as the split above gives it back
// to a program the batch file hands them on to (`%*`), and none of its characters acted
// on by cmd:
//   "<cmd.exe>" /d /e:on /v:off /s /c ""<script>" <arg> ..."
// /d runs no AutoRun command of the user's; /e:on and /v:off fix what the registry may
// change (no !VAR! expansion); /s takes the line after /c as it is, its outer quotes
// removed. cmd then acts on & | < > ^ ( ) outside quotes alone and counts every quote
// as an opening or a closing one, backslashes or not: an argument that needs them is
// quoted whole, its quotes doubled (two in a quoted part give one, and cmd sees a pair),
// its backslashes doubled before a quote. An argument of letters, digits and #$*+-./:?@\_
// alone, not ending in a backslash, goes as it is, so that a batch file's own `%1`
// reads it bare.
// What cmd cannot carry is refused, with a text for the user: a % (expanded inside
// quotes too, and no escape holds there in every cmd), a line break or NUL (they end
// the command), a quote in the script's path (no file name holds one), and a line
// longer than the 8191 characters cmd reads.
std::expected<std::u16string, std::string> batch_command_line(std::u16string_view cmd_exe, std::u16string_view script,
                                                              const std::vector<std::u16string>& args);

}  // namespace brx::platform
