// Standard input read whole at a console: typed text is UTF-8 whatever the console's
// code page, Enter's "\r\n" is "\n", a line that begins with Ctrl-Z ends the input, and
// the cap holds there too.
#include "unit/platform/windows/pseudo_console.hpp"

#include "platform/files.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace brx::platform {
namespace {

std::string read_console_input(std::size_t cap) {
  const auto r = read_stream(stdin, cap);
  if (r) return "text " + *r;
  return r.error().fault == ReadFault::too_big ? "too_big" : "error " + r.error().message;
}

const bool g_console_child = brx_test::serve_console_scenarios({
    {"files-stdin", [] {
       brx_test::write_result(read_console_input(100));
       return 0;
     }},
    {"files-stdin-cap", [] {
       brx_test::write_result(read_console_input(8));
       return 0;
     }},
});

brx_test::ConsoleRun run_in_console(std::string_view scenario, std::string_view typed) {
  // Under wine the first process of the run to use the desktop starts the desktop's own
  // process, which a child would start attached to its console and keep that console,
  // and the run, from ending. This program uses the desktop (the known folders' library
  // does), so it starts that process itself first.
  (void)::GetDesktopWindow();
  return brx_test::run_in_console(scenario, typed);
}

TEST(WindowsFilesConsoleTest, StandardInputTypedAtTheConsole) {
  // 中文, a line with Ctrl-Z inside it, the line that ends the input, and one after it.
  const auto run = run_in_console("files-stdin", "\xe4\xb8\xad\xe6\x96\x87 x\rab\x1a" "c\r\x1a\rafter\r");
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_EQ(run.result, "text \xe4\xb8\xad\xe6\x96\x87 x\nab\x1a" "c\n");
}

TEST(WindowsFilesConsoleTest, TheCapHoldsAtTheConsoleToo) {
  const auto run = run_in_console("files-stdin-cap", "\xe4\xb8\xad\xe6\x96\x87 x\r\x1a\r");  // 9 bytes
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_EQ(run.result, "too_big");
}

}  // namespace
}  // namespace brx::platform
