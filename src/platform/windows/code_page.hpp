#pragma once
// The code pages another program's output is read in (platform/output_text.hpp), the choice
// apart from the reading so that each can be tried alone.
#include <windows.h>

#include <string>
#include <string_view>

namespace brx::platform::win {

// The console's output code page when we have a console, else the system's ANSI code page:
// the one the system locale gives (GetACP answers our manifest's UTF-8). 0 when neither is
// known.
UINT output_code_page() noexcept;

// output_text with the code page given: output that is valid UTF-8 (the first line aside
// when cut at its start) as it is, else read in the code page line by line, each byte that
// begins no character of it becoming U+FFFD. A code page of 0, UTF-8's, or one the system
// does not have leaves the bytes as they are.
std::string text_in_code_page(std::string_view bytes, UINT code_page, bool cut_at_start);

}  // namespace brx::platform::win
