// The credentials file in a data folder of the test's own. POSIX only: on Windows no one
// process can be given a LocalAppData of its own (support/test_env.hpp).
#include "credentials/store.hpp"

#include "input/caps.hpp"
#include "support/credentials_text.hpp"
#include "support/file_size_limit.hpp"
#include "support/test_env.hpp"
#include "unit/credentials/stores.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace brx;
using namespace brx::credentials;

using testcredentials::outcome;
using testcredentials::two_identities;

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
}  // namespace
