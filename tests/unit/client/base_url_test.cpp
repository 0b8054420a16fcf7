/*
 * Checks client::check_base_url, which validates a BRX_BASE_URL value and returns its normalised
 * form. Also checks base_url_from_env, which reads the variable and uses the default address when
 * it is unset. Each table row pairs an input with either the normalised address or the Args
 * message prefixed with "Args ", so one comparison covers both outcomes.
 */
#include "client/base_url.hpp"

#include "support/test_env.hpp"

#include <gtest/gtest.h>

namespace {

using namespace brx;

// Success returns the normalised address; any failure is taken to be Args.
std::string outcome(std::string_view value) {
  auto r = client::check_base_url(value);
  if (r) return *r;
  return "Args " + r.error().get<err::Args>()->message;
}

// One shared expectation for every host that is not ASCII, whether written raw or percent-encoded;
// the xn-- form of a name passes.
constexpr const char* kHostNotAscii =
    "Args BRX_BASE_URL 不是有效 URL：host name is not ASCII; write an internationalised domain name in its xn-- form";

struct Case {
  std::string_view value;
  const char* expected;
};

TEST(BaseUrl, ChecksInOrderAndTheNormalisedAddress) {
  // Normalising lower-cases the scheme and host but keeps the path's case. It strips trailing
  // slashes and drops a port only when it is the scheme's default (443 for https, 80 for http), so
  // https on 80 keeps it. It also resolves dot segments, percent-encodes spaces and non-ASCII path
  // bytes, and drops an empty userinfo. Where faults combine, credentials are reported before a
  // query, and even an empty query or fragment is refused.
  const Case cases[] = {
      {"https://api.example.com/open/v1", "https://api.example.com/open/v1"},
      {"https://api.example.com/open/v1///", "https://api.example.com/open/v1"},
      {"https://api.example.com", "https://api.example.com"},
      {"https://api.example.com/", "https://api.example.com"},
      {"HTTPS://API.Example.COM/Open/V1", "https://api.example.com/Open/V1"},
      {"http://127.0.0.1:8080/x/", "http://127.0.0.1:8080/x"},
      {"https://api.example.com:443/v", "https://api.example.com/v"},
      {"http://api.example.com:80", "http://api.example.com"},
      {"https://api.example.com:80/v", "https://api.example.com:80/v"},
      {"http://[::1]:9000/v", "http://[::1]:9000/v"},
      {"http://x.example/a/./b/../c", "http://x.example/a/c"},
      {"http://x.example/a b/\xC3\xA9", "http://x.example/a%20b/%C3%A9"},
      {"http://@x.example/v", "http://x.example/v"},
      {"\xFFhttp://x", "Args BRX_BASE_URL 必须是有效的 Unicode URL"},
      {"", "Args BRX_BASE_URL 不能为空"},
      {" https://x.example", "Args BRX_BASE_URL 首尾不能包含空白字符"},
      {"https://x.example\n", "Args BRX_BASE_URL 首尾不能包含空白字符"},
      {"https://x.example\u3000", "Args BRX_BASE_URL 首尾不能包含空白字符"},
      {"x.example/v1", "Args BRX_BASE_URL 不是有效 URL：relative URL without a base"},
      {"http://", "Args BRX_BASE_URL 不是有效 URL：No host part in the URL"},
      {"http://x.example:99999", "Args BRX_BASE_URL 不是有效 URL：Port number was not a decimal number between 0 and 65535"},
      {"http://例子.example/v1", kHostNotAscii},
      {"https://bücher.example", kHostNotAscii},
      {"http://%E4%BE%8B.example", kHostNotAscii},
      {"http://xn--fsqu00a.example/v1", "http://xn--fsqu00a.example/v1"},  // the same name, written as ASCII
      {"ftp://x.example", "Args BRX_BASE_URL 只接受 http 或 https URL"},
      {"mailto:someone", "Args BRX_BASE_URL 只接受 http 或 https URL"},
      {"http:x.example", "Args BRX_BASE_URL URL 必须包含主机"},
      {"http:/x.example", "Args BRX_BASE_URL URL 必须包含主机"},
      {"http:///x.example", "Args BRX_BASE_URL URL 必须包含主机"},
      {"http://user@x.example", "Args BRX_BASE_URL URL 不能包含用户名或密码"},
      {"http://:pw@x.example", "Args BRX_BASE_URL URL 不能包含用户名或密码"},
      {"http://u:p@x.example/?q=1", "Args BRX_BASE_URL URL 不能包含用户名或密码"},
      {"https://x.example/v1?", "Args BRX_BASE_URL URL 不能包含 query 或 fragment"},
      {"https://x.example/v1#", "Args BRX_BASE_URL URL 不能包含 query 或 fragment"},
      {"https://x.example/v1?a=b", "Args BRX_BASE_URL URL 不能包含 query 或 fragment"},
  };
  // The input is streamed into the failure output so a broken row names its own value.
  for (const auto& c : cases) EXPECT_EQ(outcome(c.value), c.expected) << c.value;
}

// The test needs BRX_BASE_URL unset, so base_url_from_env falls back to the default address.
TEST(BaseUrl, UnsetMeansTheDefaultAddress) {
  test::TestEnv env;
  auto r = client::base_url_from_env();
  ASSERT_TRUE(r);
  // The host is the build's setting; the scheme and the path are fixed.
  EXPECT_EQ(*r, "https://" BRX_DEFAULT_API_HOST "/open/v1");
  EXPECT_EQ(client::default_base_url(), "https://" BRX_DEFAULT_API_HOST "/open/v1");
  // Set but empty differs from unset: the empty value fails the check instead of falling back to
  // the default.
  env.set("BRX_BASE_URL", "");
  EXPECT_FALSE(client::base_url_from_env());
}

}  // namespace
