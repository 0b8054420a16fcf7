// The strategy status, memo and tag writes through the built program against a
// fake platform: the one request each sends, its checks in order (memo text
// from stdin included, before the read-only gate), and its failures.
#include "command_rows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace brx::e2e;

// Status writes go to the realtime tree, not the research one. The code becomes one path segment
// followed by /status.
const std::string kStatusPath = "/open/v1/strategy/realtime/strategies/";
// Memo and tag writes share the research tree with the reads in strategy_test.cpp.
const std::string kResearch = "/open/v1/research/strategies/";
// The hint keeps the literal "<code>" rather than the code typed. One text serves all four
// lost-answer rows and the unknown-answer test below.
const std::string kLost = write_lost("brx strategy get <code>");
// Given both for an empty stdin and for a blank one under read-only. It names --clear as the only
// way to send an empty memo.
const std::string kMemoMissing = "stdin 为空：memo 内容需从 stdin 传入；要清除已有笔记请显式加 --clear";

// Table of write cases. Accepting rows come first, then local refusals, then the read-only gate,
// then single-attempt failures.
TEST(StrategyWrites, Commands) {
  // Already in declared order (code, status), so it is printed unchanged.
  const std::string status_ok = R"({"code":"S1","status":"实盘"})";
  // Sent memo first, but printed code first. The printed order comes from the record, not from the
  // answer.
  const std::string memo_ok = R"({"memo":"备注","code":"S1"})";
  // The blanks around the tag survive both the request and the printed answer. Only emptiness is
  // judged for a tag, not trimming.
  const std::string tag_ok = R"({"tag":" 趋势 ","code":"S1"})";
  // Exactly the limit of 10000 characters, all ASCII, so characters and bytes agree. The row
  // answers with the memo "m", which shows that output comes from the reply, not from what was
  // sent.
  const std::string long_memo(10000, 'm');
  // A memo from stdin is trimmed and loses its byte-order mark and \r\n, while tags keep their
  // blanks. With --clear, "" is sent and stdin is ignored, and an answer without memo prints "".
  // Blanks and slashes in path segments are encoded: "S 1" becomes S%201 and " a/b " becomes
  // %20a%2Fb%20. Each check takes the code first. Writes are tried once: a closed connection exits
  // 7, a 422 exits 2 and a 503 exits 5, and the spare reply is never used. An answer missing its
  // tag exits 6 even though the write reached the platform.
  const std::vector<Row> rows = {
      // Main paths: the body as typed, the answer printed in declared order.
      {.name = "status",
       .args = {"strategy", "status", "S 1", "--status", "实盘"},
       .replies = {Reply::json(200, envelope(status_ok))},
       .seen = {{"PATCH", kStatusPath + "S%201/status", R"({"status":"实盘"})", kJson}},
       .out = status_ok + "\n"},
      {.name = "memo from stdin is trimmed",
       .args = {"strategy", "memo", "S1"},
       .stdin_text = "  备注\n",
       .replies = {Reply::json(200, envelope(memo_ok))},
       .seen = {{"PATCH", kResearch + "S1/memo", R"({"memo":"备注"})", kJson}},
       .out = R"({"code":"S1","memo":"备注"})"
              "\n"},
      {.name = "memo saved by a Windows editor: its byte-order mark is no part of the memo",
       .args = {"strategy", "memo", "S1"},
       .stdin_text = "\xEF\xBB\xBF" "备注\r\n",
       .replies = {Reply::json(200, envelope(memo_ok))},
       .seen = {{"PATCH", kResearch + "S1/memo", R"({"memo":"备注"})", kJson}},
       .out = R"({"code":"S1","memo":"备注"})"
              "\n"},
      {.name = "memo --clear ignores stdin; an absent memo prints empty",
       .args = {"strategy", "memo", "S1", "--clear"},
       .stdin_text = "keep me",
       .replies = {Reply::json(200, envelope(R"({"code":"S1"})"))},
       .seen = {{"PATCH", kResearch + "S1/memo", R"({"memo":""})", kJson}},
       .out = R"({"code":"S1","memo":""})"
              "\n"},
      {.name = "memo of exactly 10000 characters",
       .args = {"strategy", "memo", "S1"},
       .stdin_text = long_memo,
       .replies = {Reply::json(200, envelope(R"({"code":"S1","memo":"m"})"))},
       .seen = {{"PATCH", kResearch + "S1/memo", R"({"memo":")" + long_memo + "\"}", kJson}},
       .out = R"({"code":"S1","memo":"m"})"
              "\n"},
      {.name = "tag-add keeps the blanks of the tag",
       .args = {"strategy", "tag-add", "S1", "--tag", " 趋势 "},
       .replies = {Reply::json(200, envelope(tag_ok))},
       .seen = {{"POST", kResearch + "S1/tags", R"({"tag":" 趋势 "})", kJson}},
       .out = R"({"code":"S1","tag":" 趋势 "})"
              "\n"},
      {.name = "tag-rm puts the tag into the path, no body",
       .args = {"strategy", "tag-rm", "S1", " a/b "},
       .replies = {Reply::json(200, envelope(R"({"code":"S1","tag":" a/b "})"))},
       .seen = {{"DELETE", kResearch + "S1/tags/%20a%2Fb%20"}},
       .out = R"({"code":"S1","tag":" a/b "})"
              "\n"},

      // Local checks, in order; nothing is sent.
      {.name = "blank code before the status",
       .args = {"strategy", "status", " ", "--status", "bad"},
       .exit_code = 2,
       .err_line = args_line("code 不得为空")},
      {.name = "status with a blank around it",
       .args = {"strategy", "status", "S1", "--status", " 实盘"},
       .exit_code = 2,
       .err_line = args_line("status 仅接受 实盘|暂停|废弃")},
      {.name = "status of another word",
       .args = {"strategy", "status", "S1", "--status", "live"},
       .exit_code = 2,
       .err_line = args_line("status 仅接受 实盘|暂停|废弃")},
      {.name = "blank memo code before stdin",
       .args = {"strategy", "memo", "\u3000"},
       .stdin_text = "",
       .exit_code = 2,
       .err_line = args_line("code 不得为空")},
      {.name = "empty stdin memo",
       .args = {"strategy", "memo", "S1"},
       .exit_code = 2,
       .err_line = args_line(kMemoMissing)},
      {.name = "memo of 10001 characters",
       .args = {"strategy", "memo", "S1"},
       .stdin_text = long_memo + "m",
       .exit_code = 2,
       .err_line = args_line("memo 最多 10000 个字符（按 Unicode 字符计，非字节），当前 10001 个")},
      {.name = "memo that is not UTF-8",
       .args = {"strategy", "memo", "S1"},
       .stdin_text = "备注\xff",
       .exit_code = 6,
       .err_line = internal_line("读取 stdin 失败: stream did not contain valid UTF-8")},
      {.name = "memo saved as UTF-16",
       .args = {"strategy", "memo", "S1"},
       .stdin_text = utf16_file(u"备注\r\n"),
       .exit_code = 2,
       .err_line = args_line("读取 stdin 失败: " + kUtf16Refused)},
      {.name = "blank code of tag-add before its tag",
       .args = {"strategy", "tag-add", " ", "--tag", " "},
       .exit_code = 2,
       .err_line = args_line("code 不得为空")},
      {.name = "blank tag of tag-add",
       .args = {"strategy", "tag-add", "S1", "--tag", "\t"},
       .exit_code = 2,
       .err_line = args_line("tag 不得为空")},
      {.name = "blank code of tag-rm before its tag",
       .args = {"strategy", "tag-rm", " ", " "},
       .exit_code = 2,
       .err_line = args_line("code 不得为空")},
      {.name = "blank tag of tag-rm",
       .args = {"strategy", "tag-rm", "S1", " "},
       .exit_code = 2,
       .err_line = args_line("tag 不得为空")},

      // The read-only gate, after the checks and after stdin has been read.
      {.name = "status under read-only",
       .args = {"strategy", "status", "S1", "--status", "暂停"},
       .exit_code = 8,
       .err_starts = kReadOnly,
       .read_only = true},
      {.name = "a bad status under read-only is reported first",
       .args = {"strategy", "status", "S1", "--status", "x"},
       .exit_code = 2,
       .err_line = args_line("status 仅接受 实盘|暂停|废弃"),
       .read_only = true},
      {.name = "empty memo under read-only is reported first",
       .args = {"strategy", "memo", "S1"},
       .exit_code = 2,
       .err_line = args_line(kMemoMissing),
       .read_only = true},
      {.name = "valid memo under read-only",
       .args = {"strategy", "memo", "S1"},
       .stdin_text = "x",
       .exit_code = 8,
       .err_starts = kReadOnly,
       .read_only = true},
      {.name = "tag-add under read-only",
       .args = {"strategy", "tag-add", "S1", "--tag", "t"},
       .exit_code = 8,
       .err_starts = kReadOnly,
       .read_only = true},
      {.name = "tag-rm under read-only",
       .args = {"strategy", "tag-rm", "S1", "t"},
       .exit_code = 8,
       .err_starts = kReadOnly,
       .read_only = true},

      // One attempt each; a lost answer names the verify command as written.
      {.name = "status whose connection fails",
       .args = {"strategy", "status", "S1", "--status", "废弃"},
       .replies = {Reply::close()},
       .seen = {{"PATCH", kStatusPath + "S1/status", R"({"status":"废弃"})", kJson}},
       .exit_code = 7,
       .err_has = {kLost}},
      {.name = "memo whose connection fails",
       .args = {"strategy", "memo", "S1", "--clear"},
       .replies = {Reply::close()},
       .seen = {{"PATCH", kResearch + "S1/memo", R"({"memo":""})", kJson}},
       .exit_code = 7,
       .err_has = {kLost}},
      {.name = "tag-add whose connection fails",
       .args = {"strategy", "tag-add", "S1", "--tag", "t"},
       .replies = {Reply::close()},
       .seen = {{"POST", kResearch + "S1/tags", R"({"tag":"t"})", kJson}},
       .exit_code = 7,
       .err_has = {kLost}},
      {.name = "tag-rm whose connection fails",
       .args = {"strategy", "tag-rm", "S1", "t"},
       .replies = {Reply::close()},
       .seen = {{"DELETE", kResearch + "S1/tags/t"}},
       .exit_code = 7,
       .err_has = {kLost}},
      {.name = "a research error of a tag write is a write's, not repeated",
       .args = {"strategy", "tag-rm", "S1", "t"},
       .replies = {Reply::json(422, R"({"code":42201,"msg":"标签不存在"})")},
       .spare = {Reply::json(200, envelope(tag_ok))},
       .seen = {{"DELETE", kResearch + "S1/tags/t"}},
       .exit_code = 2,
       .err_has = {R"("action":"fix_params")", "标签不存在"}},
      {.name = "a research error of a status write is not repeated",
       .args = {"strategy", "status", "S1", "--status", "实盘"},
       .replies = {Reply::json(503, R"({"code":50301,"msg":"忙"})")},
       .spare = {Reply::json(200, envelope(status_ok))},
       .seen = {{"PATCH", kStatusPath + "S1/status", R"({"status":"实盘"})", kJson}},
       .exit_code = 5,
       .err_has = {"忙"}},
      {.name = "a tag answer in a business error envelope",
       .args = {"strategy", "tag-add", "S1", "--tag", "t"},
       .replies = {Reply::json(200, R"({"code":42202,"msg":"标签重复","data":null})")},
       .seen = {{"POST", kResearch + "S1/tags", R"({"tag":"t"})", kJson}},
       .exit_code = 2,
       .err_has = {R"("action":"fix_params")", "标签重复"}},
      {.name = "a tag answer without its tag",
       .args = {"strategy", "tag-add", "S1", "--tag", "t"},
       .replies = {Reply::json(200, envelope(R"({"code":"S1"})"))},
       .seen = {{"POST", kResearch + "S1/tags", R"({"tag":"t"})", kJson}},
       .exit_code = 6,
       .err_has = {"missing field `tag`"}},
  };
  // The rows share only the constants above. Each one brings its own arguments, stdin and replies.
  run_rows(rows);
}

// A memo answered without telling whether it landed is checked, never sent again.
TEST(StrategyWrites, AMemoWhoseAnswerCannotTellIsChecked) {
  // The row gives the memo on stdin and the single PATCH it must produce. The reply and the verify
  // command go to write_answered_unknown, whose returned rows are what run.
  run_rows(write_answered_unknown({.args = {"strategy", "memo", "S1"},
                                   .stdin_text = "备注",
                                   .seen = {{"PATCH", kResearch + "S1/memo", R"({"memo":"备注"})", kJson}}},
                                  Reply::json(200, envelope(R"({"memo":"备注","code":"S1"})")),
                                  "brx strategy get <code>"));
}

}  // namespace
