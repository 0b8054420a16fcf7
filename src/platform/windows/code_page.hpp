#pragma once
// The code pages another program's output is read in (platform/output_text.hpp), the choice
// apart from the reading so that each can be tried alone.
#include "platform/output_text.hpp"

#include <windows.h>

#include <string>
#include <string_view>

namespace brx::platform::win {

// The code pages a program we start may write in; 0 where one is not known.
struct CodePages {
  UINT console;  // our console's output code page, which the program shares; 0 without one
  UINT oem;      // the system locale's OEM and ANSI code pages (GetOEMCP and GetACP
  UINT ansi;     // answer our manifest's UTF-8)
};

CodePages system_code_pages() noexcept;

// The code page a writer of that kind writes in, given the system's; CP_UTF8 for one that
// writes UTF-8.
UINT writer_code_page(WriterText writer, const CodePages& pages) noexcept;

// output_text with the code page given: each line that is valid UTF-8 (the first one
// without what is left of a character cut at its start, when cut_at_start) as it is, every
// other read in the code page, each byte that begins no character of it becoming U+FFFD.
// A code page of 0, UTF-8's, or one the system does not have leaves those lines as they are.
std::string text_in_code_page(std::string_view bytes, UINT code_page, bool cut_at_start);

}  // namespace brx::platform::win
