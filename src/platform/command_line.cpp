#include "platform/command_line.hpp"

#include <algorithm>

namespace brx::platform {
namespace {

bool is_blank(char16_t c) { return c == u' ' || c == u'\t'; }

// What cmd carries unquoted and acts on in no way: cmd's own specials, its separators
// (, ; = and blanks split a batch file's arguments) and quotes are none of these.
bool bare_for_cmd(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         std::u16string_view(u"#$*+-./:?@\\_").find(c) != std::u16string_view::npos;
}

// cmd reads at most this many characters of a command line.
constexpr std::size_t kCmdLineMax = 8191;

// An argument for cmd and the program after it: bare when it can be, else quoted whole,
// quotes doubled, backslashes doubled where a quote follows them.
void append_for_cmd(std::u16string& line, std::u16string_view arg) {
  const bool bare = !arg.empty() && arg.back() != u'\\' &&
                    std::all_of(arg.begin(), arg.end(), [](char16_t c) { return bare_for_cmd(c); });
  if (bare) {
    line += arg;
    return;
  }
  line += u'"';
  std::size_t backslashes = 0;
  for (const char16_t c : arg) {
    if (c == u'\\') {
      ++backslashes;
      line += c;
      continue;
    }
    if (c == u'"') {
      line.append(backslashes, u'\\');
      line += u"\"\"";
    } else {
      line += c;
    }
    backslashes = 0;
  }
  line.append(backslashes, u'\\');
  line += u'"';
}

bool cmd_cannot_carry(std::u16string_view text) {
  return text.find_first_of(std::u16string_view(u"%\r\n\0", 4)) != std::u16string_view::npos;
}

}  // namespace

std::vector<std::u16string> split_command_line(std::u16string_view line) {
  std::vector<std::u16string> args;
  std::size_t i = 0;
  // The program's name: quotes only group, backslashes are path separators.
  {
    std::u16string name;
    bool quoted = false;
    for (; i < line.size() && (quoted || !is_blank(line[i])); ++i) {
      if (line[i] == u'"') {
        quoted = !quoted;
      } else {
        name += line[i];
      }
    }
    args.push_back(std::move(name));
  }
  for (;;) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == line.size()) break;
    std::u16string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || !is_blank(line[i]))) {
      if (line[i] == u'\\') {
        std::size_t n = 0;
        while (i < line.size() && line[i] == u'\\') ++n, ++i;
        if (i < line.size() && line[i] == u'"') {
          arg.append(n / 2, u'\\');
          if (n % 2 == 1) {
            arg += u'"';
            ++i;
          }
        } else {
          arg.append(n, u'\\');
        }
        continue;
      }
      if (line[i] == u'"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
          arg += u'"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += line[i++];
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::u16string quote_argument(std::u16string_view arg) {
  if (!arg.empty() && arg.find_first_of(u" \t\n\v\"") == std::u16string_view::npos) return std::u16string(arg);
  std::u16string out = u"\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t n = 0;
    while (i < arg.size() && arg[i] == u'\\') ++n, ++i;
    if (i == arg.size()) {
      // Doubled, so that the closing quote stays a quote.
      out.append(2 * n, u'\\');
      break;
    }
    if (arg[i] == u'"') {
      out.append(2 * n + 1, u'\\');
    } else {
      out.append(n, u'\\');
    }
    out += arg[i];
  }
  out += u'"';
  return out;
}

std::expected<std::u16string, std::string> batch_command_line(std::u16string_view cmd_exe, std::u16string_view script,
                                                              const std::vector<std::u16string>& args) {
  const auto refused = [] {
    return std::unexpected(std::string("批处理文件的路径或参数含有 cmd.exe 无法原样传递的字符（%、回车、换行或 NUL）"));
  };
  if (cmd_cannot_carry(script) || script.find(u'"') != std::u16string_view::npos) return refused();
  for (const auto& arg : args) {
    if (cmd_cannot_carry(arg)) return refused();
  }
  std::u16string line = quote_argument(cmd_exe);
  line += u" /d /e:on /v:off /s /c \"\"";
  line += script;
  line += u'"';
  for (const auto& arg : args) {
    line += u' ';
    append_for_cmd(line, arg);
  }
  line += u'"';
  if (line.size() > kCmdLineMax) {
    return std::unexpected(std::string("批处理文件的命令行超过 cmd.exe 能读的 8191 个字符"));
  }
  return line;
}

}  // namespace brx::platform
