#include "platform/command_line.hpp"

#include "platform/text.hpp"

#include <windows.h>

#include <cwchar>

namespace brx::platform {

// The C runtime's argv went through the ANSI code page; the line itself is whole.
std::vector<std::string> program_arguments(int /*argc*/, char** /*argv*/) {
  const wchar_t* line = ::GetCommandLineW();
  std::u16string_view text;
  if (line != nullptr) text = std::u16string_view(reinterpret_cast<const char16_t*>(line), ::wcslen(line));
  const std::vector<std::u16string> parts = split_command_line(text);
  std::vector<std::string> args;
  args.reserve(parts.size());
  for (std::size_t i = 1; i < parts.size(); ++i) args.push_back(utf8_from_utf16(parts[i]));
  return args;
}

}  // namespace brx::platform
