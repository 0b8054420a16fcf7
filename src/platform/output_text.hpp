#pragma once
// What another program wrote, as text. On Windows a program writes into a pipe in a code
// page of the system's unless it is made to write UTF-8: Windows PowerShell (Scoop) in the
// console's output code page, Python (pipx) in the ANSI one, both 936 on a Chinese system,
// where the reason a package manager gives is often Chinese or names a user's folder. A
// POSIX program writes its locale's bytes, which are taken for UTF-8.
#include <string>
#include <string_view>

namespace brx::platform {

// The output, read as text where the system calls for it. On Windows, output that is not
// valid UTF-8 is read in the code page the programs we start write in: the console's
// output code page when we have a console (they share it), else the system's ANSI code
// page (our own is UTF-8 by our manifest, theirs is not); what does not read in it becomes
// U+FFFD. When cut_at_start (only its tail was kept), the output may begin inside a
// character, and its first, partial line does not decide. Elsewhere the bytes as they are.
// Bytes that are not UTF-8 may remain in the result: they are for the caller to replace.
std::string output_text(std::string_view bytes, bool cut_at_start);

}  // namespace brx::platform
