#pragma once
// The lines of another program's output, each judged on its own: a program may write one
// line in UTF-8 and the next in a code page of the system's (its own words, then a path or
// a message it passes on), and only the tail of a long output is kept. Pure, the same on
// every system.
#include <string_view>
#include <vector>

namespace brx::platform {

struct OutputLine {
  std::string_view bytes;  // with its line feed; the last line may have none
  bool utf8;               // valid UTF-8, to be taken as it is
};

// The output cut after each line feed. When cut_at_start (only its tail was kept), the
// first line may begin inside a character: the bytes there that continue one (three at
// most) are not of this output, and a first line that is UTF-8 without them is taken
// without them; one that is not is given whole, for the caller to read otherwise.
std::vector<OutputLine> output_lines(std::string_view bytes, bool cut_at_start);

// Whether the bytes are valid UTF-8 (no surrogate, nothing overlong, nothing past U+10FFFF).
bool is_utf8(std::string_view bytes);

}  // namespace brx::platform
