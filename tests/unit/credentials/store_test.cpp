#include "credentials/store.hpp"

#include "input/caps.hpp"
#include "json/writer.hpp"
#include "records/write.hpp"
#include "support/credentials_text.hpp"
#include "support/file_size_limit.hpp"
#include "support/test_env.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace brx;
using namespace brx::credentials;

std::string outcome(const Result<CredentialStore>& r) {
  if (r) return records::to_json_text(*r);
  if (const auto* e = r.error().get<err::Internal>()) return "Internal " + e->message;
  return "other error";
}

struct LoadCase {
  const char* text;
  const char* expected;
};

// File contents against the store they load as, or the exact failure.
TEST(CredentialsLoading, Table) {
  const LoadCase cases[] = {
      {"", R"({"version":1,"active":null,"identities":{}})"},
      {" \n\t ", R"({"version":1,"active":null,"identities":{}})"},
      // The older form: one bare token.
      {"  sk-abc \n", R"({"version":1,"active":"default","identities":{"default":{"account":"default","token":"sk-abc","writePolicy":"allow"}}})"},
      {"[1,2]", R"({"version":1,"active":"default","identities":{"default":{"account":"default","token":"[1,2]","writePolicy":"allow"}}})"},
      // A byte-order mark is dropped before anything else is looked at.
      {"\xEF\xBB\xBF{\"version\":1,\"identities\":{}}", R"({"version":1,"active":null,"identities":{}})"},
      {R"({"version":1,"identities":{}})", R"({"version":1,"active":null,"identities":{}})"},
      {R"({"version":1,"active":"ghost","identities":{}})", R"({"version":1,"active":"ghost","identities":{}})"},
      {R"({"version":1,"active":null,"identities":{},"extra":[1]})", R"({"version":1,"active":null,"identities":{}})"},
      {R"({"version":1,"active":"b","identities":{"b":{"account":"acc","token":"t2","writePolicy":"deny"},"a":{"account":"a","token":"t1","writePolicy":{"allow":null}}}})",
       R"({"version":1,"active":"b","identities":{"a":{"account":"a","token":"t1","writePolicy":"allow"},"b":{"account":"acc","token":"t2","writePolicy":"deny"}}})"},
      {"tok\xFF", "Internal 读取 credentials 失败: stream did not contain valid UTF-8"},
      {"{}", "Internal credentials JSON 无法解析: missing field `version` at line 1 column 2"},
      {R"({"version":1.0,"identities":{}})",
       "Internal credentials JSON 无法解析: invalid type: floating point `1.0`, expected u8 at line 1 column 14"},
      {R"({"version":300,"identities":{}})",
       "Internal credentials JSON 无法解析: invalid value: integer `300`, expected u8 at line 1 column 14"},
      {R"({"version":1,"version":1,"identities":{}})",
       "Internal credentials JSON 无法解析: duplicate field `version` at line 1 column 22"},
      {R"({"version":1,"identities":{}} x)", "Internal credentials JSON 无法解析: trailing characters at line 1 column 31"},
      {R"({"version":1,"identities":{"a":{"account":"a","token":"t","writePolicy":"write"}}})",
       "Internal credentials JSON 无法解析: unknown variant, expected `deny` or `allow` at line 1 column 79"},
      {R"({"version":1,"identities":{"a":{"account":"a","token":"t"}}})",
       "Internal credentials JSON 无法解析: missing field `writePolicy` at line 1 column 58"},
      {R"({"version":2,"identities":{}})", "Internal 不支持的 credentials 版本 2"},
      {R"({"version":0,"identities":{}})", "Internal 不支持的 credentials 版本 0"},
      {R"({"version":1,"identities":{"Work":{"account":"a","token":"t","writePolicy":"allow"}}})",
       "Internal credentials identity 非法: identity 只接受小写字母开头、其后为小写字母/数字/._- 的 1～64 字符名称"},
      {R"({"version":1,"identities":{"work":{"account":"9a","token":"t","writePolicy":"allow"}}})",
       "Internal credentials account 非法: account 只接受小写字母开头、其后为小写字母/数字/._- 的 1～64 字符名称"},
      {R"({"version":1,"identities":{"work":{"account":"a","token":" \n ","writePolicy":"allow"}}})",
       "Internal credentials 身份 \"work\" 的 token 为空"},
      // Identities are checked in ascending name order: the earlier one is named.
      {R"({"version":1,"identities":{"zed":{"account":"Bad","token":"t","writePolicy":"allow"},"abc":{"account":"a","token":"","writePolicy":"allow"}}})",
       "Internal credentials 身份 \"abc\" 的 token 为空"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(read_credentials_text(c.text)), c.expected) << c.text;
  }
}

// A reading failure never shows a token, wherever it was written.
TEST(CredentialsLoading, FailureTextLeavesValuesThatMayBeTokensOut) {
  const LoadCase cases[] = {
      {R"({"version":1,"identities":{"a":"sk-secret-1"}})",
       "Internal credentials JSON 无法解析: invalid type: string, expected struct StoredIdentity at line 1 column 44"},
      {R"({"version":1,"identities":{"a":{"account":"a","token":12345678,"writePolicy":"allow"}}})",
       "Internal credentials JSON 无法解析: invalid type: integer, expected a string at line 1 column 62"},
      {R"({"version":"sk-\"secret","identities":{}})",
       "Internal credentials JSON 无法解析: invalid type: string, expected u8 at line 1 column 24"},
      {R"({"version":1,"identities":"sk-secret-2"})",
       "Internal credentials JSON 无法解析: invalid type: string, expected a map at line 1 column 39"},
      // Values shifted by one: the token stands where the write policy was meant.
      {R"({"version":1,"identities":{"a":{"account":"a","writePolicy":"sk-secret-3","token":"allow"}}})",
       "Internal credentials JSON 无法解析: unknown variant, expected `deny` or `allow` at line 1 column 73"},
      {R"({"version":1,"identities":{"a":{"account":"a","token":"t","writePolicy":{"sk-secret-4":null}}}})",
       "Internal credentials JSON 无法解析: unknown variant, expected `deny` or `allow` at line 1 column 86"},
      {R"({"version":1,"identities":{"a":["a","t","sk-`, expected `secret-5"]}})",
       "Internal credentials JSON 无法解析: unknown variant, expected `deny` or `allow` at line 1 column 66"},
  };
  for (const auto& c : cases) {
    const std::string got = outcome(read_credentials_text(c.text));
    EXPECT_EQ(got, c.expected) << c.text;
    EXPECT_EQ(got.find("secret"), std::string::npos);
    EXPECT_EQ(got.find("12345678"), std::string::npos);
  }
}

// Generated tokens, with the characters that could end a quoted value early
// (quotes, backquotes, backslashes, the reader's own separators), in every value
// position of both forms of an identity: a failure never shows any part of one.
TEST(CredentialsLoading, NoFailureTextHoldsAnyPartOfAToken) {
  const std::vector<std::string> positions = {
      R"({"version":@,"identities":{}})",
      R"({"version":1,"active":@,"identities":{"a":{"account":"a","token":"","writePolicy":"allow"}}})",
      R"({"version":1,"identities":@})",
      R"({"version":1,"identities":{"a":@}})",
      R"({"version":1,"identities":{@:{"account":"a","token":"t","writePolicy":"allow"}}})",
      R"({"version":1,"identities":{"a":{"account":@,"token":"t","writePolicy":"allow"}}})",
      R"({"version":1,"identities":{"a":{"account":"a","token":[@],"writePolicy":"allow"}}})",
      R"({"version":1,"identities":{"a":{"account":"a","token":"t","writePolicy":@}}})",
      R"({"version":1,"identities":{"a":{"account":"a","token":"t","writePolicy":{@:null}}}})",
      R"({"version":1,"identities":{"a":["a","t",@]}})",
      R"({"version":1,"identities":{"a":[@,"t","allow"]}})",
      R"({"version":1,"identities":{"a":["a",@]}})",
      R"({"version":1,"identities":{"a":["a","t","allow",@]}})",
  };
  const std::vector<std::string> pieces = {"a", "Z", "0", "-", ".", "`", "\"", "'", "\\", "{", "]", ":", ", ", "\t", "é", "中"};
  std::mt19937 rng(20240611);
  for (int round = 0; round < 40; ++round) {
    std::string core;
    for (int i = 0; i < 12; ++i) core += "QWERTYUIOPASDFGH"[rng() % 16];
    std::string token = "tok-" + core;
    const std::size_t extra = rng() % 10;
    for (std::size_t i = 0; i < extra; ++i) {
      const std::string& piece = pieces[rng() % pieces.size()];
      token = rng() % 2 == 0 ? piece + token : token + piece;
    }
    if (rng() % 3 == 0) token += "`, expected `deny`";
    const std::string quoted = json::to_compact(json::Value(token));
    for (const auto& position : positions) {
      std::string text = position;
      for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, quoted);
      const auto r = read_credentials_text(text);
      if (r) continue;  // a token may be a fine value where it landed, such as the active name
      const std::string message = r.error().get<err::Internal>()->message;
      for (std::size_t i = 0; i + 4 <= core.size(); ++i) {
        ASSERT_EQ(message.find(core.substr(i, 4)), std::string::npos) << text << "\n" << message;
      }
    }
  }
}

TEST(CredentialsFile, MissingFileIsTheEmptyStore) {
  test::TestEnv env;
  auto store = load_credentials();
  ASSERT_TRUE(store);
  EXPECT_EQ(*store, CredentialStore{});
  EXPECT_EQ(*credentials_path(), env.credentials_file());
}

TEST(CredentialsFile, UnreadableOrNotUtf8) {
  test::TestEnv env;
  std::filesystem::create_directories(env.credentials_file());  // a folder where the file should be
  EXPECT_EQ(outcome(load_credentials()), "Internal 读取 credentials 失败: Is a directory");
  std::filesystem::remove(env.credentials_file());
  env.write_credentials("tok\xFF");
  EXPECT_EQ(outcome(load_credentials()), "Internal 读取 credentials 失败: stream did not contain valid UTF-8");
}

TEST(CredentialsFile, NoFolderKnown) {
  test::TestEnv env;
  env.unset("XDG_DATA_HOME");
  env.set("HOME", "relative/home");  // not absolute: the password database decides
  auto p = credentials_path();
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->is_absolute());
  env.set("XDG_DATA_HOME", "relative");
  env.set("HOME", env.home().string());
  EXPECT_EQ(*credentials_path(), env.home() / ".local" / "share" / "brx" / "credentials");
}

CredentialStore two_identities() {
  CredentialStore s;
  insert_identity(s, "zeta", StoredIdentity{"zacc", "tz", WritePolicy::deny});
  insert_identity(s, "alpha", StoredIdentity{"aacc", "ta\"\\", WritePolicy::allow});
  return s;
}

mode_t mode_of(const std::filesystem::path& p) {
  struct stat st{};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(CredentialsFile, SaveWritesTheCompactFormOwnerOnly) {
  test::TestEnv env;
  ::umask(022);
  const CredentialStore store = two_identities();
  ASSERT_TRUE(save_credentials(store));
  EXPECT_EQ(*env.read_credentials(),
            R"({"version":1,"active":null,"identities":{"alpha":{"account":"aacc","token":"ta\"\\","writePolicy":"allow"},"zeta":{"account":"zacc","token":"tz","writePolicy":"deny"}}})");
  EXPECT_EQ(mode_of(env.credentials_file()), 0600u);
  EXPECT_EQ(mode_of(env.credentials_file().parent_path()), 0700u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(env.credentials_file().parent_path()), {}), 1);
  auto back = load_credentials();
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, store);
}

TEST(CredentialsFile, OlderFormIsRewrittenInTheCurrentForm) {
  test::TestEnv env;
  env.write_credentials("\n  sk-old  \n");
  auto store = load_credentials();
  ASSERT_TRUE(store);
  ASSERT_TRUE(save_credentials(*store));
  EXPECT_EQ(*env.read_credentials(),
            R"({"version":1,"active":"default","identities":{"default":{"account":"default","token":"sk-old","writePolicy":"allow"}}})");
}

TEST(CredentialsFile, SaveFailuresLeaveTheOldFileAndNoTemporaryFile) {
  test::TestEnv env;
  // The folder cannot be made: a file stands where it should be.
  {
    std::ofstream(env.data_home() / "brx") << "x";
    auto r = save_credentials(two_identities());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().get<err::Internal>()->message, "创建配置目录失败: Not a directory");
    std::filesystem::remove(env.data_home() / "brx");
  }
  // The rename cannot replace a folder that stands where the file should be.
  {
    std::filesystem::create_directories(env.credentials_file() / "inside");
    auto r = save_credentials(two_identities());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().get<err::Internal>()->message, "提交 credentials 失败: Is a directory");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(env.credentials_file().parent_path()), {}), 1);
    std::filesystem::remove_all(env.credentials_file());
  }
  // The temporary file cannot be written whole: past a few bytes every write fails,
  // for root as for anyone. The part written goes with the temporary file.
  {
    ASSERT_TRUE(save_credentials(CredentialStore{}));
    Status r;
    {
      test::FileSizeLimit limit(16);
      r = save_credentials(two_identities());
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().get<err::Internal>()->message, "写入 credentials 失败: File too large");
    EXPECT_EQ(*env.read_credentials(), R"({"version":1,"active":null,"identities":{}})");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(env.credentials_file().parent_path()), {}), 1);
  }
}

// A store whose file would pass the reading cap is not saved: the file it replaced
// stays as it was, with every identity in it. The refusal names what makes room:
// removing identities through brx, unless the file holds them in a shorter form
// than brx writes and they pass the cap once written back; then every change brx
// could make is refused, removals too, and only editing the file helps.
TEST(CredentialsFile, AStoreTooBigToReadBackIsNotSaved) {
  const std::string removal = "credentials 内容超过 8 MiB 上限，未保存；先用 brx auth remove 删掉不用的身份";
  const std::string edit = "credentials 内容超过 8 MiB 上限，未保存；文件里现有的身份按 brx 的写法写回已超过上限，"
                           "brx 无法再保存它；先直接编辑 <file> 删掉不用的身份";
  const std::string big_token(caps::kToken, 't');
  const std::string token(4096, 't');
  const std::size_t in_arrays = test::identities_within(caps::kCredentialsFile, token, test::IdentityForm::arrays);
  const std::string arrays = test::numbered_credentials(0, in_arrays, token, test::IdentityForm::arrays);
  struct Case {
    const char* name;
    std::string file;
    std::function<void(CredentialStore&)> change;
    const std::string& refusal;
  };
  const Case cases[] = {
      {"identities added to a file brx wrote", records::to_json_text(two_identities()),
       [&](CredentialStore& store) {
         for (std::size_t i = 0; i <= caps::kCredentialsFile / big_token.size(); ++i) {
           insert_identity(store, "id" + std::to_string(i), StoredIdentity{"acc", big_token, WritePolicy::allow});
         }
       },
       removal},
      {"one identity removed from a file of arrays", arrays,
       [](CredentialStore& store) { store.identities.erase(store.identities.begin()); }, edit},
      {"one identity added to a file of arrays", arrays,
       [](CredentialStore& store) { insert_identity(store, "new", StoredIdentity{"a", "t", WritePolicy::deny}); },
       edit},
      {"a file of arrays as it was", arrays, [](CredentialStore&) {}, edit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestEnv env;
    env.write_credentials(c.file);
    auto store = load_credentials();
    ASSERT_TRUE(store);
    c.change(*store);
    auto r = save_credentials(*store);
    ASSERT_FALSE(r);
    std::string expected = c.refusal;
    if (const auto at = expected.find("<file>"); at != std::string::npos) {
      expected.replace(at, 6, env.credentials_file().string());
    }
    EXPECT_EQ(r.error().get<err::Args>()->message, expected);
    EXPECT_EQ(*env.read_credentials(), c.file);
    EXPECT_TRUE(load_credentials());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(env.credentials_file().parent_path()), {}), 1);
  }

  // Within the cap it is saved, and read back whole.
  test::TestEnv env;
  CredentialStore store = two_identities();
  cases[0].change(store);
  while (records::to_json_text(store).size() > caps::kCredentialsFile) store.identities.erase(store.identities.begin());
  ASSERT_TRUE(save_credentials(store));
  auto back = load_credentials();
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, store);
}

// Saves racing each other: the file is always one whole store, never a mixture.
TEST(CredentialsFile, ConcurrentSavesNeverMix) {
  test::TestEnv env;
  std::vector<CredentialStore> stores(4);
  for (std::size_t i = 0; i < stores.size(); ++i) {
    insert_identity(stores[i], "id" + std::to_string(i), StoredIdentity{"acc", std::string(2000 + i * 500, 'x'), WritePolicy::allow});
  }
  ASSERT_TRUE(save_credentials(stores[0]));
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (const auto& s : stores) {
    writers.emplace_back([&s, &failures] {
      for (int n = 0; n < 50; ++n) failures += save_credentials(s) ? 0 : 1;
    });
  }
  bool all_whole = true;
  for (int n = 0; n < 200; ++n) {
    auto loaded = load_credentials();
    all_whole = all_whole && loaded && std::find(stores.begin(), stores.end(), *loaded) != stores.end();
  }
  for (auto& t : writers) t.join();
  EXPECT_TRUE(all_whole);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(env.credentials_file().parent_path()), {}), 1);
}

TEST(Names, Rule) {
  const std::string longest = "a" + std::string(63, 'b');
  for (const std::string& ok : {std::string("a"), std::string("a0.b_c-d9"), longest}) {
    EXPECT_TRUE(validate_name(ok, "identity")) << ok;
  }
  for (const std::string& bad : {std::string(""), std::string("0abc"), std::string("-abc"), std::string("aBc"),
                                std::string("a b"), longest + "c", std::string("é")}) {
    auto r = validate_name(bad, "account");
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().get<err::Args>()->message, "account 只接受小写字母开头、其后为小写字母/数字/._- 的 1～64 字符名称");
  }
}

TEST(Identities, InsertReplacesAndReturnsThePrevious) {
  CredentialStore s;
  EXPECT_FALSE(insert_identity(s, "w", StoredIdentity{"a", "t1", WritePolicy::allow}));
  auto old = insert_identity(s, "w", StoredIdentity{"b", "t2", WritePolicy::deny});
  ASSERT_TRUE(old);
  EXPECT_EQ(old->token, "t1");
  EXPECT_EQ(s.identities.at("w").token, "t2");
}

TEST(Identities, RowsInNameOrderAndTheViewWithoutToken) {
  CredentialStore s = two_identities();
  s.active = "zeta";
  IdentityWalk walk(s);
  std::vector<IdentityRow> rows;
  while (auto row = next_identity_row(walk)) rows.push_back(std::move(*row));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (IdentityRow{"alpha", "aacc", WritePolicy::allow, false}));
  EXPECT_EQ(rows[1], (IdentityRow{"zeta", "zacc", WritePolicy::deny, true}));
  EXPECT_EQ(json::to_compact(identity_view(rows[1])), R"({"account":"zacc","active":true,"name":"zeta","writePolicy":"deny"})");
  EXPECT_EQ(json::to_compact(identity_view(std::move(rows[0]))),
            R"({"account":"aacc","active":false,"name":"alpha","writePolicy":"allow"})");
  EXPECT_FALSE(identity_row(s, "nobody"));
  EXPECT_TRUE(opt_str_eq(std::nullopt, std::nullopt));
  EXPECT_FALSE(opt_str_eq(std::string("a"), std::nullopt));
}

// Standard input replaced by a file for the length of one call.
class StdinFrom {
 public:
  explicit StdinFrom(const std::filesystem::path& dir, std::string_view content) {
    const auto p = dir / "stdin";
    std::ofstream(p, std::ios::binary) << content;
    saved_ = ::dup(0);
    const int fd = ::open(p.c_str(), O_RDONLY);
    ::dup2(fd, 0);
    ::close(fd);
  }
  ~StdinFrom() {
    ::dup2(saved_, 0);
    ::close(saved_);
  }

 private:
  int saved_;
};

TEST(TokenFromStdin, TrimmedOrRefused) {
  test::TestEnv env;
  {
    StdinFrom in(env.root(), "  sk-tok \r\n");
    auto t = read_token_from_stdin();
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, "sk-tok");
  }
  {
    StdinFrom in(env.root(), " \n\t\n");
    auto t = read_token_from_stdin();
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error().get<err::Args>()->message, "stdin 为空，未提供 token");
  }
  {
    StdinFrom in(env.root(), "\xC3");
    auto t = read_token_from_stdin();
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error().get<err::Internal>()->message, "读取 stdin 失败: stream did not contain valid UTF-8");
  }
}

}  // namespace
