#include "platform/command_line.hpp"

namespace brx::platform {
namespace {

bool is_blank(char16_t c) { return c == u' ' || c == u'\t'; }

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

}  // namespace brx::platform
