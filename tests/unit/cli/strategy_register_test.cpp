// The checks and conversion of strategy definitions before registration.
#include "cli/handlers/strategy_writes.hpp"
#include "json/print.hpp"
#include "records/read.hpp"
#include "support/toml_match.hpp"

#include <toml++/toml.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using brx::cli::DefinitionSource;
using brx::cli::prepare_uploads;

// The hint appended to every missing-fields message.
const std::string kMissingTail = "（完整字段见 `brx strategy definition <已有策略>` 的输出）";

// A complete JSON definition; `extra` is spliced in before the closing brace, so it must begin
// with a comma.
std::string json_def(const std::string& extra = "") {
  return R"({"strategy":{"code":"S1","n":3},"problem":"P","runtime":{"w":[1,2.5]},"model_config":{},)"
         R"("post_process":{"k":true},"route":"r","factors":[{"name":"f1"},{"name":"f2"}])" +
         extra + "}";
}
// The smallest TOML definition holding every required key, with empty tables where the content
// does not matter.
const std::string kTomlDef =
    "# comment\nproblem = \"P\"\nroute = \"r\"\n[strategy]\ncode = \"S1\"\n[runtime]\n[model_config]\n"
    "[post_process]\n[[factors]]\nname = \"f1\"\n";

// Every refusal of a definition is an argument error.
std::string args_text(const brx::CliError& error) {
  // Any other kind of error yields a marker text, so a test expecting an argument message fails
  // with a readable difference.
  const auto* args = error.get<brx::err::Args>();
  return args ? args->message : "not an argument error";
}

// Runs one source, records a failure if it was accepted, and returns the argument error's message.
std::string message(const DefinitionSource& source) {
  auto r = prepare_uploads({source});
  EXPECT_FALSE(r.has_value());
  return r ? std::string() : args_text(r.error());
}

TEST(StrategyRegister, JsonIsWrittenAsTomlWithTheSameValues) {
  // Nulls are dropped at any depth: `x` at the top and `z` inside `y`. Integers stay integers,
  // floats stay floats and non-ASCII text is kept.
  auto r = prepare_uploads({{"stdin", json_def(R"(,"x":null,"y":{"z":null,"q":"东"})")}});
  ASSERT_TRUE(r.has_value()) << args_text(r.error());
  ASSERT_EQ(r->size(), 1u);
  const toml::table t = toml::parse((*r)[0]);
  EXPECT_EQ(t["strategy"]["code"].value<std::string>(), "S1");
  EXPECT_EQ(t["strategy"]["n"].value<std::int64_t>(), 3);
  EXPECT_EQ(t["runtime"]["w"][1].value<double>(), 2.5);
  EXPECT_EQ(t["post_process"]["k"].value<bool>(), true);
  EXPECT_EQ(t["factors"][1]["name"].value<std::string>(), "f2");
  EXPECT_EQ(t["y"]["q"].value<std::string>(), "东");
  EXPECT_FALSE(t.contains("x"));
  EXPECT_FALSE(t["y"].as_table()->contains("z"));
}

// Texts that a TOML layout of multi-line or literal strings and bare keys would
// change, break or turn into keys of their own arrive as they were given.
TEST(StrategyRegister, JsonTextsAndKeysArriveUnchanged) {
  // Each extra adds keys or texts with newlines, quotes, triple quotes, tabs, empty keys, control
  // characters, nested arrays and arrays of tables. Each result is compared value by value against
  // the JSON with nulls stripped.
  const std::vector<std::string> extras = {
      R"(,"note":"\nlead","empty_after":"\n")",
      R"(,"inject":"a'''\nlive = true\nz = '''b")",
      R"(,"a'b":1,"a\tb":2,"a\nb":3,"\nfoo":4,"\tfoo\t":5,"":6)",
      R"(,"deep":{"a'b":{"\nfoo":{"x":"'''"}},"list":[{"\t":"\n"},{"k":["\nx","\u007f",""]}]})",
      R"(,"mixed":[1,"\n",{"'":"\"\"\"\n"},[],[{"a b":null}]],"aot":[[{"x":1}],[{"y":"\r\n"}]])",
  };
  for (const auto& extra : extras) {
    const std::string text = R"({"strategy":{"code":"S1","a'b":{"\nfoo":"\nv"}},"problem":"\nP","runtime":{},)"
                             R"("model_config":{},"post_process":{},"route":"\n","factors":[{"name":"\nf"}])" +
                             extra + "}";
    SCOPED_TRACE(text);
    auto r = prepare_uploads({{"stdin", text}});
    ASSERT_TRUE(r.has_value()) << args_text(r.error());
    const auto given = brx::records::parse_value(text);
    ASSERT_TRUE(given.has_value());
    const toml::table read_back = toml::parse((*r)[0]);
    // toml_difference describes the first mismatch; the generated TOML is printed beside it.
    const auto difference = brx::test::toml_difference(brx::json::strip_nulls(*given), read_back);
    EXPECT_FALSE(difference.has_value()) << *difference << "\n" << (*r)[0];
  }
}

TEST(StrategyRegister, NullRequiredKeyCountsAsPresentAndIsDropped) {
  std::string def = json_def();
  // Replaces the runtime table with null. The required-key check accepts it, but the conversion
  // drops it like any other null.
  def.replace(def.find(R"({"w":[1,2.5]})"), std::string(R"({"w":[1,2.5]})").size(), "null");
  auto r = prepare_uploads({{"stdin", def}});
  ASSERT_TRUE(r.has_value()) << args_text(r.error());
  EXPECT_FALSE(toml::parse((*r)[0]).contains("runtime"));
}

// A mark that reaches the checks is the text's own (the reading drops the one an
// editor puts first), and it is sent with the rest.
TEST(StrategyRegister, TomlIsSentAsReadBomIncluded) {
  const std::string with_bom = "\xEF\xBB\xBF" + kTomlDef;
  auto r = prepare_uploads({{"a", kTomlDef}, {"b", with_bom}});
  ASSERT_TRUE(r.has_value()) << args_text(r.error());
  // A TOML source is passed through byte for byte, comments and a leading mark included.
  EXPECT_EQ((*r)[0], kTomlDef);
  EXPECT_EQ((*r)[1], with_bom);
}

TEST(StrategyRegister, Refusals) {
  struct Row {
    std::string text;
    std::string message_start;
  };
  // Each message begins with the source's label, here "L". Missing fields are listed in the order
  // strategy, problem, runtime, model_config, post_process, factors. An array holding null, or an
  // integer too large for 64-bit signed TOML, fails the conversion. A mark before JSON makes the
  // text neither format, and TOML rejects integer overflow.
  const std::vector<Row> rows = {
      {" \n\t", "L 为空：需要一份 JSON 或 TOML 策略定义"},
      {"", "L 为空：需要一份 JSON 或 TOML 策略定义"},
      {"[1, 2]", "L JSON 必须是一个对象 {…}（strategy definition 的输出形态）"},
      {"42", "L JSON 必须是一个对象 {…}（strategy definition 的输出形态）"},
      {R"({"strategy":1,"problem":2,"model_config":3,"post_process":4,"route":5})",
       "策略定义缺少必需字段: runtime, factors" + kMissingTail},
      {"strategy = 1\nroute = 2\n", "策略定义缺少必需字段: problem, runtime, model_config, post_process, factors" + kMissingTail},
      {json_def(R"(,"bad":[1,null])"), "L JSON 转 TOML 失败: "},
      {json_def(R"(,"big":18446744073709551615)"), "L JSON 转 TOML 失败: "},
      {"\xEF\xBB\xBF" + json_def(), "L 既不是合法 JSON 也不是合法 TOML: "},
      {"{not json", "L 既不是合法 JSON 也不是合法 TOML: "},
      {"x = 99999999999999999999\n", "L 既不是合法 JSON 也不是合法 TOML: "},
  };
  for (const auto& row : rows) {
    // Only the first 60 characters go into the trace, which keeps long rows readable.
    SCOPED_TRACE(row.text.substr(0, 60));
    const std::string got = message({"L", row.text});
    EXPECT_EQ(got.substr(0, row.message_start.size()), row.message_start) << got;
  }
}

// A TOML definition padded with a comment to exactly `size` bytes.
std::string toml_of_size(std::size_t size) {
  // The base text plus "#", padded with 'x', plus a final "\n", totals exactly `size`. This needs
  // `size` to be at least the base length plus two.
  std::string t = kTomlDef + "#";
  t.append(size - t.size() - 1, 'x');
  return t + "\n";
}

TEST(StrategyRegister, SizeLimitsInBytes) {
  // The per-definition limit is 1 MiB, which is 1,048,576 bytes, inclusive. One byte more is
  // refused, and the message reports the size.
  EXPECT_TRUE(prepare_uploads({{"L", toml_of_size(1'048'576)}}).has_value());
  EXPECT_EQ(message({"L", toml_of_size(1'048'577)}), "策略 TOML 不能超过 1 MiB（转换后 1048577 字节）");
  // The byte-order mark counts towards the limit.
  const std::string bom_padded = "\xEF\xBB\xBF" + toml_of_size(1'048'574);
  // The 3-byte mark plus 1,048,574 bytes gives 1,048,577, one over the limit.
  EXPECT_EQ(message({"L", bom_padded}), "策略 TOML 不能超过 1 MiB（转换后 1048577 字节）");

  // The batch limit is 10 MiB, 10,485,760 bytes. Eleven definitions of 1,000,000 bytes total
  // 11,000,000 and are refused; ten total 10,000,000 and pass.
  std::vector<DefinitionSource> eleven(11, DefinitionSource{"L", toml_of_size(1'000'000)});
  auto r = prepare_uploads(eleven);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(args_text(r.error()), "每批策略 TOML 总大小不能超过 10 MiB（转换后 11000000 字节）");
  eleven.pop_back();
  EXPECT_TRUE(prepare_uploads(eleven).has_value());
}

}  // namespace
