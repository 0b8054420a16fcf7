// Feeds each source that brx reads whole the worst texts its cap lets through
// (numbers, empty objects, long and escaped strings, deep nesting, TOML shapes),
// and a source without end, to the built program against a local fake platform,
// then the same shapes in answers of the platform at the HTTP client's limit, then
// platforms whose list of live strategies never ends the reading portfolio create makes
// (slow ones among them), and prints the peak memory and the time of every run, so that
// each can be held to 256 MiB and two seconds, the slow platforms to the reading's bound
// on time.
//   build/bench/brx_bench_caps
#include "input/caps.hpp"
#include "support/fake_platform.hpp"
#include "toml/traps.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using brx::caps::kKiB;
using brx::caps::kMiB;

// The seven keys every definition has, ahead of a payload that makes it `bytes` long.
constexpr std::string_view kDefinitionHead =
    R"({"strategy":{},"problem":"P","runtime":{},"model_config":{},"post_process":{},"route":"r",)";

// A text of exactly `bytes`: `open`, then `piece` joined by `join` as often as fits, then `close`.
std::string filled(std::size_t bytes, std::string_view open, std::string_view piece, std::string_view join,
                   std::string_view close) {
  std::string out(open);
  const std::size_t room = bytes - open.size() - close.size();
  while (!piece.empty() && out.size() - open.size() + piece.size() + join.size() <= room) {
    if (out.size() > open.size()) out += join;
    out += piece;
  }
  out.append(room - (out.size() - open.size()), ' ');  // white space makes up the rest
  out += close;
  return out;
}

// 127 arrays inside one another, the deepest the JSON reader takes below an array.
std::string deep_chain() { return std::string(126, '[') + std::string(126, ']'); }

// The i-th name the identity rule allows, shortest first.
std::string identity_name(std::size_t i) {
  constexpr std::string_view first = "abcdefghijklmnopqrstuvwxyz";
  constexpr std::string_view rest = "abcdefghijklmnopqrstuvwxyz0123456789._-";
  std::size_t length = 1;
  for (std::size_t names = first.size(); i >= names; names *= rest.size()) {
    i -= names;
    ++length;
  }
  std::string name(length, ' ');
  for (std::size_t k = length; k-- > 1; i /= rest.size()) name[k] = rest[i % rest.size()];
  name[0] = first[i];
  return name;
}

struct Shape {
  std::string name;
  std::function<std::string(std::size_t)> make;  // the text for a cap
};

const std::vector<Shape> kJsonShapes = {
    {"[0,0,…]", [](std::size_t n) { return filled(n, "[", "0", ",", "]"); }},
    {"[{},{},…]", [](std::size_t n) { return filled(n, "[", "{}", ",", "]"); }},
    {"long string", [](std::size_t n) { return filled(n, R"({"k":")", std::string(n - 16, 'a'), "", "\"}"); }},
    {"escaped string", [](std::size_t n) { return filled(n, R"({"k":")", "\\u00e9", "", "\"}"); }},
    {"deep nesting", [](std::size_t n) { return filled(n, "[", deep_chain(), ",", "]"); }},
};

// Whole definitions, so that the conversion to TOML runs too.
const std::vector<Shape> kDefinitionShapes = {
    {"definition, factors [{},…]",
     [](std::size_t n) { return filled(n, std::string(kDefinitionHead) + R"("factors":[)", "{}", ",", "]}"); }},
    {"definition, [0,0,…]",
     [](std::size_t n) { return filled(n, std::string(kDefinitionHead) + R"("factors":[],"x":[)", "0", ",", "]}"); }},
    {"definition, deep tables",
     [](std::size_t n) {
       std::string open, close;
       for (int i = 0; i < 125; ++i) {
         open += R"({"t":)";
         close += "}";
       }
       return filled(n, std::string(kDefinitionHead) + R"("factors":[)", open + "1" + close, ",", "]}");
     }},
};

constexpr std::string_view kTomlHead =
    "strategy = {}\nproblem = \"P\"\nruntime = {}\nmodel_config = {}\npost_process = {}\nroute = \"r\"\nfactors = []\n";

// TOML is read only up to the 1 MiB an upload may be: past it, the size alone refuses it.
const std::vector<Shape> kTomlShapes = {
    {"TOML a = [{},{},…] (1 MiB)",
     [](std::size_t) { return filled(kMiB, std::string(kTomlHead) + "a = [", "{}", ",", "]\n"); }},
    {"TOML a = [0,0,…] (1 MiB)", [](std::size_t) { return filled(kMiB, std::string(kTomlHead) + "a = [", "0", ",", "]\n"); }},
    {"TOML named tables at the bound (1 MiB)",
     [](std::size_t) {
       // Arrays of tables the library keeps in a list, then as many headers again
       // that look the last of them up, as far as the bound on table names allows.
       std::string t(kTomlHead);
       const std::size_t half = brx::toml_text::kMaxTableNames / 2;
       for (std::size_t i = 0; i < half; ++i) t += "[[j" + std::to_string(i) + "]]\n";
       for (std::size_t i = 0; i < half; ++i) t += "[[j" + std::to_string(half - 1) + "]]\n";
       return filled(kMiB, t + "# ", "x", "", "\n");
     }},
    {"TOML deep header", [](std::size_t n) { return filled(n, std::string(kTomlHead) + "[a", ".a", "", "]\n"); }},
};

// An object of `bytes` whose keys all differ and come in descending order, so
// that every member must move before it is printed.
std::string many_keys(std::size_t bytes) {
  std::vector<std::string> members;
  std::size_t size = 2;
  for (std::size_t i = 0;; ++i) {
    std::string m = "\"k" + std::to_string(i) + "\":0";
    if (size + m.size() + 1 > bytes) break;
    size += m.size() + 1;
    members.push_back(std::move(m));
  }
  std::string out = "{";
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (out.size() > 1) out += ",";
    out += *it;
  }
  out.append(bytes - 1 - out.size(), ' ');
  return out + "}";
}

// An answer of the platform: its body is `open`, a shape, then `close`.
struct Answer {
  std::string name;
  std::vector<std::string> args;
  std::string open, close;
  std::string stdin_text;
  std::vector<Shape> shapes;
};

struct Source {
  std::string name;
  std::vector<std::string> args;  // "@": the input file's path
  std::size_t cap;
  std::vector<Shape> shapes;
};

struct Outcome {
  int exit_code = -1;
  double peak_mib = 0;
  double seconds = 0;
};

void write_all(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t k = write(fd, p, n);
    if (k <= 0) std::exit(1);
    p += k;
    n -= static_cast<std::size_t>(k);
  }
}

bool read_all(int fd, void* data, std::size_t n) {
  char* p = static_cast<char*>(data);
  while (n > 0) {
    const ssize_t k = read(fd, p, n);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

void send_list(int fd, const std::vector<std::string>& list) {
  const auto count = static_cast<std::uint32_t>(list.size());
  write_all(fd, &count, sizeof count);
  for (const auto& s : list) {
    const auto size = static_cast<std::uint32_t>(s.size());
    write_all(fd, &size, sizeof size);
    write_all(fd, s.data(), s.size());
  }
}

bool receive_list(int fd, std::vector<std::string>& list) {
  std::uint32_t count = 0;
  if (!read_all(fd, &count, sizeof count)) return false;
  list.resize(count);
  for (auto& s : list) {
    std::uint32_t size = 0;
    if (!read_all(fd, &size, sizeof size)) return false;
    s.resize(size);
    if (!read_all(fd, s.data(), size)) return false;
  }
  return true;
}

// Runs the program with standard input from a file and its output thrown away.
Outcome start_and_wait(std::vector<std::string> argv_text, std::vector<std::string> env_text, const std::string& in_path) {
  std::vector<char*> argv, envp;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  const int in = open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
  const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in, 0);
    dup2(quiet, 1);
    dup2(quiet, 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(in);
  close(quiet);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  Outcome out;
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  out.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
  if (WIFEXITED(status)) out.exit_code = WEXITSTATUS(status);
  return out;
}

// Starts the runs from a process forked before the benchmark grew: a child's peak
// memory counts the pages it held before it started brx, so a child of the
// benchmark itself would carry the benchmark's texts and its fake platform.
class Launcher {
 public:
  Launcher() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::exit(1);
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      serve(fds[1]);
      _exit(0);
    }
    close(fds[1]);
    fd_ = fds[0];
  }
  ~Launcher() {
    close(fd_);
    waitpid(pid_, nullptr, 0);
  }
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  Outcome run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& in_path) {
    send_list(fd_, argv);
    send_list(fd_, env);
    send_list(fd_, {in_path});
    Outcome out;
    if (!read_all(fd_, &out, sizeof out)) std::exit(1);
    return out;
  }

 private:
  static void serve(int fd) {
    for (;;) {
      std::vector<std::string> argv, env, in;
      if (!receive_list(fd, argv) || !receive_list(fd, env) || !receive_list(fd, in) || in.size() != 1) return;
      const Outcome out = start_and_wait(std::move(argv), std::move(env), in[0]);
      write_all(fd, &out, sizeof out);
    }
  }

  pid_t pid_;
  int fd_;
};

// Runs brx with the input as a file argument ("@") or as standard input.
Outcome run(Launcher& launcher, const std::vector<std::string>& args, const fs::path& input,
            const std::vector<std::string>& env) {
  std::vector<std::string> argv{BRX_BINARY};
  bool as_file = false;
  for (const auto& a : args) {
    as_file = as_file || a == "@";
    argv.push_back(a == "@" ? input.string() : a);
  }
  return launcher.run(argv, env, as_file ? "/dev/null" : input.string());
}

}  // namespace

int main() {
  Launcher launcher;  // first, while the benchmark is small
  brx::test::FakePlatform platform;
  platform.set_default(brx::test::Reply::json(200, R"({"code":0,"msg":"ok","data":null})"));
  char root_template[] = "/tmp/brx-bench-caps-XXXXXX";
  if (mkdtemp(root_template) == nullptr) return 1;
  const fs::path root = root_template;
  const fs::path data = root / "data";
  fs::create_directories(data / "brx");
  const auto write_credentials = [&] {
    std::ofstream(data / "brx" / "credentials")
        << R"({"version":1,"active":"x","identities":{"x":{"account":"x","token":"T","writePolicy":"allow"}}})";
    fs::permissions(data / "brx" / "credentials", fs::perms::owner_read | fs::perms::owner_write);
  };
  const std::vector<std::string> env{"HOME=" + root.string(), "XDG_DATA_HOME=" + data.string(),
                                     "PATH=/usr/bin:/bin", "BRX_BASE_URL=" + platform.base_url()};

  std::vector<Shape> definition_shapes = kJsonShapes;
  definition_shapes.insert(definition_shapes.end(), kDefinitionShapes.begin(), kDefinitionShapes.end());
  definition_shapes.insert(definition_shapes.end(), kTomlShapes.begin(), kTomlShapes.end());
  const std::vector<Shape> text_shapes = {
      {"long line", [](std::size_t n) { return std::string(n, 'a'); }},
      {"white space", [](std::size_t n) { return filled(n, "", "\n", "", ""); }},
      {"Chinese text", [](std::size_t n) { return filled(n, "", "东", "", ""); }},
  };
  const std::vector<Source> sources = {
      {"definition file", {"strategy", "register", "@"}, brx::caps::kDefinitionSource, definition_shapes},
      {"stdin definition", {"strategy", "register"}, brx::caps::kDefinitionSource, definition_shapes},
      {"route create", {"route", "create"}, brx::caps::kJsonBody, kJsonShapes},
      {"problem create", {"problem", "create"}, brx::caps::kJsonBody, kJsonShapes},
      {"portfolio create", {"portfolio", "create"}, brx::caps::kJsonBody, kJsonShapes},
      {"memo", {"strategy", "memo", "S1"}, brx::caps::kMemo, text_shapes},
      {"token", {"auth", "add", "y"}, brx::caps::kToken, text_shapes},
  };

  std::printf("%-28s %-40s %10s %5s %10s %8s\n", "source", "shape", "bytes", "exit", "peak MiB", "seconds");
  double worst_mib = 0, worst_s = 0;
  const auto report = [&](const std::string& source, const std::string& shape, std::size_t bytes, const Outcome& o) {
    std::printf("%-28s %-40s %10zu %5d %10.1f %8.3f\n", source.c_str(), shape.c_str(), bytes, o.exit_code, o.peak_mib,
                o.seconds);
    std::fflush(stdout);
    worst_mib = std::max(worst_mib, o.peak_mib);
    worst_s = std::max(worst_s, o.seconds);
  };
  const fs::path input = root / "input";
  for (const auto& source : sources) {
    for (const auto& shape : source.shapes) {
      write_credentials();
      const std::string text = shape.make(source.cap);
      std::ofstream(input, std::ios::binary | std::ios::trunc) << text;
      report(source.name, shape.name, text.size(), run(launcher, source.args, input, env));
    }
    write_credentials();
    report(source.name, "endless (/dev/zero)", source.cap + 1, run(launcher, source.args, "/dev/zero", env));
  }

  // A batch at the total cap: files that read as definitions but convert to little
  // TOML (white space), and a last one of the worst shape.
  {
    write_credentials();
    std::vector<std::string> args{"strategy", "register"};
    const std::size_t files = brx::caps::kDefinitionSources / brx::caps::kDefinitionSource;
    for (std::size_t i = 0; i < files; ++i) {
      const fs::path file = root / ("def" + std::to_string(i) + ".json");
      std::ofstream(file, std::ios::binary)
          << (i + 1 < files ? filled(brx::caps::kDefinitionSource, std::string(kDefinitionHead) + R"("factors":[)", "",
                                     "", "]}")
                            : filled(brx::caps::kDefinitionSource, "[", "{}", ",", "]"));
      args.push_back(file.string());
    }
    report("definition batch", std::to_string(files) + " files at the total cap", brx::caps::kDefinitionSources,
           run(launcher, args, input, env));
  }

  // The credentials file, read by every command that talks to the platform: as many
  // identities as fit, in the form brx writes and in the shortest the reader takes
  // (arrays for records, names as short as the rule allows), which brx writes back
  // at more than twice its size; or one identity among members of no meaning.
  // `auth list` prints every identity, `auth remove` writes back all but one.
  {
    const std::size_t cap = brx::caps::kCredentialsFile;
    const auto identities = [](std::size_t n, std::string t, std::string_view value) {
      for (std::size_t i = 0;; ++i) {
        std::string one = i > 0 ? "," : "";
        one += "\"";
        one += identity_name(i);
        one += "\":";
        one += value;
        if (t.size() + one.size() + 2 > n) break;
        t += one;
      }
      return filled(n, t, "", "", "}}");
    };
    struct CredentialsShape {
      Shape shape;
      std::string removed;  // an identity the file holds
    };
    const std::vector<CredentialsShape> shapes = {
        {{"identities",
          [&](std::size_t n) {
            return identities(n, R"({"version":1,"active":"a","identities":{)",
                              R"({"account":"a","token":"t","writePolicy":"allow"})");
          }},
         "a"},
        {{"identities, shortest form",
          [&](std::size_t n) { return identities(n, R"({"version":1,"identities":{)", R"(["a","t","deny"])"); }},
         "a"},
        {{"[{},{},…] beside one identity",
          [](std::size_t n) {
            return filled(n, R"({"version":1,"active":"x","identities":{"x":{"account":"x","token":"T",)"
                             R"("writePolicy":"allow"}},"other":[)",
                          "{}", ",", "]}");
          }},
         "x"},
    };
    const fs::path file = data / "brx" / "credentials";
    for (const auto& [shape, removed] : shapes) {
      const std::string text = shape.make(cap);
      for (const std::vector<std::string>& args : {std::vector<std::string>{"auth", "list"},
                                                   std::vector<std::string>{"auth", "remove", removed}}) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        report("credentials file", shape.name + " (auth " + args[1] + ")", text.size(),
               run(launcher, args, input, env));
      }
    }
  }

  std::printf("worst: %.1f MiB, %.3f s (goal 256 MiB and 2 s)\n", worst_mib, worst_s);
  worst_mib = worst_s = 0;

  // Answers at the HTTP client's own limit, each shape where each form of answer
  // holds it: an envelope's data read into a record or passed on as received, a
  // platform's value inside a record, its other members, a list of values or of
  // small records, the envelope of problem creation, bare records and lists.
  {
    const std::size_t cap = 10 * kMiB;
    const std::string record_list = R"({"fcRunId":"f","status":"s"})";
    std::vector<Shape> answer_shapes = kJsonShapes;
    answer_shapes.push_back({"many keys, last first", [](std::size_t n) { return many_keys(n); }});
    answer_shapes.push_back({"one key again and again", [](std::size_t n) { return filled(n, "{", R"("a":0)", ",", "}"); }});
    answer_shapes.push_back({"keys out of order at every depth", [](std::size_t n) {
                               std::string open, close;
                               for (int i = 0; i < 125; ++i) {
                                 open += R"({"b":0,"a":)";
                                 close += "}";
                               }
                               return filled(n, open + "[", "0", ",", "]" + close);
                             }});
    const std::vector<Answer> answers = {
        {"A gift list", {"gift", "list"}, R"({"code":0,"msg":"ok","data":)", "}", "", answer_shapes},
        {"A strategy metrics", {"strategy", "metrics", "S1"}, R"({"code":0,"msg":"ok","data":)", "}", "", answer_shapes},
        {"A periodic monthly", {"strategy", "periodic", "S1"}, R"({"code":0,"data":{"monthly":)", "}}", "",
         answer_shapes},
        {"A segment other", {"strategy", "segments", "S1"},
         R"({"code":0,"data":{"items":[{"edt":"","is_live":true,"sdt":"","segment_name":"","x":)", "}]}}", "",
         answer_shapes},
        {"A trades items", {"strategy", "trades", "S1"}, R"({"code":0,"data":{"items":)", "}}", "", answer_shapes},
        {"A time segments", {"experiment", "get", "E1"}, R"({"code":0,"data":{"overview":{"time_segments":)", "}}}",
         "", {answer_shapes[1]}},
        {"B problem create", {"problem", "create"}, R"({"code":0,"data":{"code":"P1","x":)", "}}",
         R"({"dataset":"x"})", answer_shapes},
        {"C explore get", {"explore", "get", "f1"}, R"({"fcRunId":"f","status":"s","x":)", "}", "", answer_shapes},
        {"C explore poll", {"explore", "poll", "f1"}, "", "", "",
         {{"[{fcRunId,status},…]", [&](std::size_t n) { return filled(n, "[", record_list, ",", "]"); }}}},
        {"C markets", {"markets"}, "", "", "", answer_shapes},
    };
    for (const auto& answer : answers) {
      for (const auto& shape : answer.shapes) {
        write_credentials();
        const std::string body =
            answer.open + shape.make(cap - answer.open.size() - answer.close.size()) + answer.close;
        platform.set_default(brx::test::Reply::json(200, body));
        std::ofstream(input, std::ios::binary | std::ios::trunc) << answer.stdin_text;
        report("answer " + answer.name, shape.name, body.size(), run(launcher, answer.args, input, env));
      }
    }
  }
  std::printf("worst answer: %.1f MiB, %.3f s (goal 256 MiB and 2 s)\n", worst_mib, worst_s);
  worst_mib = worst_s = 0;

  // portfolio create reads the live strategies page by page before it sends anything:
  // against platforms whose paging never ends the reading, it must still end, small,
  // within its bound on time.
  {
    const auto page_of = [](const brx::test::RecordedRequest& request) {
      const std::size_t at = request.target.find("&page=");
      return at == std::string::npos ? 1ull : std::strtoull(request.target.c_str() + at + 6, nullptr, 10);
    };
    // `count` items a page with codes not seen before, `extra` bytes long beyond their
    // number, and a total never reached; `bare` items hold only what an item must.
    struct Paging {
      std::size_t count = 1000;
      std::size_t extra = 0;
      bool bare = false;
    };
    const auto page_body = [](unsigned long long page, const Paging& paging) {
      std::string items;
      for (unsigned long long i = 0; i < paging.count; ++i) {
        if (!items.empty()) items += ',';
        const std::string code = "L" + std::to_string(page * paging.count + i) + std::string(paging.extra, 'x');
        items += paging.bare
                     ? R"({"base_freq":"","code":")" + code + R"(","description":"","status":"","weight_type":""})"
                     : R"({"base_freq":"1d","code":")" + code + R"(","description":"d","status":"实盘","weight_type":"ts"})";
      }
      return R"({"code":0,"msg":"ok","data":{"items":[)" + items + R"(],"page":1,"page_size":)" +
             std::to_string(paging.count) + R"(,"total":9000000000000000000}})";
    };
    struct Endless {
      std::string name;
      std::function<std::string(unsigned long long page)> body;
      std::chrono::seconds delay{0};  // before each page is answered
    };
    const std::vector<Endless> platforms = {
        {"new codes on every page", [&](unsigned long long page) { return page_body(page, {}); }},
        {"page number ignored", [&](unsigned long long) { return page_body(1, {}); }},
        {"new 9000-byte codes on every page",
         [&](unsigned long long page) { return page_body(page, {.extra = 9000}); }},
        {"110,000 small codes a page",
         [&](unsigned long long page) { return page_body(page, {.count = 110000, .bare = true}); }},
        // The codes kept near their bound, then a page of one item holding the longest
        // list the reader lets through, each of its elements a record of its own in memory.
        {"small codes, then an item of 2,000,000 dates",
         [&](unsigned long long page) {
           if (page != 5) return page_body(page, {.count = 110000, .bare = true});
           std::string dates;
           for (int i = 0; i < 2000000; ++i) dates += i > 0 ? ",\"\"" : "\"\"";
           return R"({"code":0,"msg":"ok","data":{"items":[{"base_freq":"","code":"N","description":"",)"
                  R"("status":"","weight_type":"","nav_preview":{"dates":[)" +
                  dates + R"(]}}],"page":1,"page_size":1,"total":9000000000000000000}})";
         }},
        {"100 codes a page at most", [&](unsigned long long page) { return page_body(page, {.count = 100}); }},
        {"each page in 2 s", [&](unsigned long long page) { return page_body(page, {}); }, std::chrono::seconds(2)},
        {"each page in 29 s", [&](unsigned long long page) { return page_body(page, {}); }, std::chrono::seconds(29)},
    };
    std::ofstream(input, std::ios::binary | std::ios::trunc)
        << R"({"portfolio_code":"P9","candidate_strategies":["L5"]})";
    // Counted here: the platform's own count waits for a page still being delayed.
    std::atomic<std::size_t> asked = 0;
    for (const auto& endless : platforms) {
      write_credentials();
      asked = 0;
      platform.set_handler([&](const brx::test::RecordedRequest& request) -> std::optional<brx::test::Reply> {
        if (request.path().ends_with("/research/portfolios")) {
          return brx::test::Reply::json(200, R"({"code":0,"msg":"ok","data":{"items":[]}})");
        }
        ++asked;
        std::this_thread::sleep_for(endless.delay);
        return brx::test::Reply::json(200, endless.body(page_of(request)));
      });
      const Outcome o = run(launcher, {"portfolio", "create"}, input, env);
      report("live strategies", endless.name + " (" + std::to_string(asked) + " asked)", 0, o);
    }
    platform.set_handler(nullptr);
  }
  std::printf("worst live-strategy reading: %.1f MiB, %.3f s (goal 256 MiB, and an end by the bound of %lld s)\n",
              worst_mib, worst_s, static_cast<long long>(brx::caps::kLiveStrategyTime.count()));
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
