#pragma once
// What another program wrote, as text. On Windows a program writes into a pipe in a code
// page of the system's unless it writes UTF-8 of itself: which one depends on the program
// (a shell, say, writes in its console's, a runtime in the system locale's), and on a
// Chinese system the reason it gives is often Chinese or names a user's folder. Some of
// its lines may still be UTF-8: what it passes on from elsewhere, or its own words. A
// POSIX program writes its locale's bytes, which are taken for UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

namespace brx::platform {

// How the program that wrote the output encodes its text.
enum class WriterText : std::uint8_t {
  Utf8,     // always UTF-8
  Console,  // in its console's code page: on Windows the output code page of the console
            // we share with it, or the system's OEM code page when we have none
  Locale,   // in the system locale's code page: on Windows the ANSI one
};

// The output, read as text where the system calls for it. On Windows line by line: a line
// that is valid UTF-8 as it is, any other read in the writer's code page, and what does not
// read in it becomes U+FFFD; when cut_at_start (only its tail was kept) the output may begin
// inside a character, and a first line that is UTF-8 without what is left of it loses that.
// Elsewhere the bytes as they are. Bytes that are not UTF-8 may remain in the result (from a
// writer of UTF-8, or on a POSIX system): they are for the caller to replace.
std::string output_text(std::string_view bytes, bool cut_at_start, WriterText writer);

}  // namespace brx::platform
