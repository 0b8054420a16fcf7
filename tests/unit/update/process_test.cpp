// The child-process runner the self-update relies on.
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace brx::platform {
namespace {

TEST(RunProgram, ArgumentsReachTheProgramLiterally) {
  auto r = run_program("printf", {"%s|", "a b", "$(echo x)", "; rm -rf /", "*"});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->exit_code, 0);
  EXPECT_EQ(r->out, "a b|$(echo x)|; rm -rf /|*|");
  EXPECT_EQ(r->err, "");
}

TEST(RunProgram, CapturesBothStreamsWholeAndTheExitStatus) {
  // Well beyond a pipe's buffer on both streams, so reading one at a time would hang.
  auto r = run_program("sh", {"-c", "head -c 300000 /dev/zero; head -c 200000 /dev/zero >&2; exit 3"});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->exit_code, 3);
  EXPECT_EQ(r->out.size(), 300000u);
  EXPECT_EQ(r->err.size(), 200000u);
}

TEST(RunProgram, StandardInputIsEmptyAndSignalsGiveNoExitCode) {
  auto r = run_program("cat", {});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->exit_code, 0);
  EXPECT_EQ(r->out, "");

  auto killed = run_program("sh", {"-c", "kill -9 $$"});
  ASSERT_TRUE(killed) << killed.error();
  EXPECT_FALSE(killed->exit_code.has_value());
}

TEST(RunProgram, AProgramThatCannotStartIsAnError) {
  auto by_name = run_program("brx-no-such-program-here", {});
  ASSERT_FALSE(by_name);
  EXPECT_EQ(by_name.error(), "No such file or directory");
  EXPECT_FALSE(run_program("/nonexistent/dir/brx", {"--version"}));
}

TEST(CurrentExecutable, IsAnAbsoluteCanonicalPath) {
  auto p = current_executable_path();
  ASSERT_TRUE(p) << p.error();
  EXPECT_TRUE(p->starts_with("/"));
  EXPECT_EQ(std::filesystem::canonical(*p).string(), *p);
}

}  // namespace
}  // namespace brx::platform
