#pragma once
// A pseudo-terminal for a program under test: the test holds the master side, the
// program gets the other side, by name or as a descriptor. Every wait is for what
// the program does, within a bound far above what it takes.
#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace brx::test {

// Whether two settings of a terminal are the same in all that a program may set.
inline bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

class Pty {
 public:
  Pty();
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return !name_.empty(); }
  // The other side's name, for a program that opens it as its controlling terminal.
  const std::string& name() const { return name_; }
  // The other side opened (once) and kept open by the test, for a program's standard input; -1 when it cannot be.
  int other_side();

  // The terminal's foreground process group, as its other side sees it.
  pid_t foreground() const;
  // The terminal's settings, as the other side sees them; none when they cannot be read.
  std::optional<termios> settings() const;
  // Whether what is typed is echoed, as the other side's settings say.
  bool echoes() const;
  // Whether echo goes off within the bound.
  bool stops_echoing() const;
  // Types the text, as at the keyboard; whether all of it went.
  [[nodiscard]] bool type(std::string_view text) const;
  // Reads what the terminal shows until the text has appeared, within the bound, in what
  // it has shown from `from` on (an offset into seen()).
  bool shows(std::string_view text, std::size_t from = 0);
  const std::string& seen() const { return seen_; }

 private:
  int master_ = -1;
  int other_ = -1;
  std::string name_;
  std::string seen_;
};

}  // namespace brx::test
