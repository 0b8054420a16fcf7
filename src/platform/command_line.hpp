#pragma once
// The command line as the program receives it. A POSIX program gets its arguments one
// by one; a Windows program gets one line of UTF-16 text and splits it itself, by the
// rules of the C runtime that every Windows program's arguments are written for.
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

}  // namespace brx::platform
