// https through the built program against a local TLS endpoint whose self-signed
// certificate no trust store holds: the program refuses it before any of a request,
// the token above all, leaves the process; through a proxy too, which then sees the
// tunnel's CONNECT and nothing readable after it.
#include "brx_process.hpp"
#include "command_rows.hpp"
#include "support/connect_proxy.hpp"
#include "support/tls_server.hpp"

#include <curl/curl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

using brx::e2e::BrxEnv;
using brx::e2e::RunResult;
using brx::e2e::store_token;
using brx::test::ConnectProxy;
using brx::test::TlsServer;

// Long enough that finding it among the bytes a proxy saw means something.
const std::string kToken = "tls-test-token-6c1f0e93b7";

std::string lower(std::string s) {
  std::ranges::transform(s, s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

struct Refusal {
  std::string name;
  std::vector<std::string> args;
  int exit_code;
  std::string line_start;            // up to the HTTP client's own text
  std::vector<std::string> err_has;  // further pieces of the error line
  std::size_t attempts;              // connections the command makes
};

// A read is a transport failure to retry; a write is sent once and may have landed.
const std::vector<Refusal> kRefusals{
    {.name = "a read",
     .args = {"markets"},
     .exit_code = 5,
     .line_start = R"({"error":{"kind":"network","action":"retry_later","message":"SSL certificate problem: )",
     .err_has = {R"(","retryable":true}})"},
     .attempts = 3},
    {.name = "a write",
     .args = {"gift", "create", "--strategy", "S1", "--max-claims", "1"},
     .exit_code = 7,
     .line_start = R"({"error":{"kind":"network","action":"check_existing","message":"SSL certificate problem: )",
     .err_has = {R"("retryable":false)", R"("verifyWith":"brx gift list")"},
     .attempts = 1},
};

class Https : public ::testing::Test {
 protected:
  TlsServer tls;
  BrxEnv env;

  // Nothing but the home folders, PATH and these: no variable names a CA file or
  // folder, and the certificate exists in the test's memory only.
  void SetUp() override {
    env.set("BRX_BASE_URL", tls.base_url());
    store_token(env, kToken);
  }

  RunResult refused(const Refusal& c) {
    const RunResult r = env.run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with(c.line_start)) << r.err;
    EXPECT_TRUE(r.err.ends_with("}}\n")) << r.err;
    for (const auto& piece : c.err_has) EXPECT_NE(r.err.find(piece), std::string::npos) << piece << "\n" << r.err;
    EXPECT_EQ(r.err.find(kToken), std::string::npos) << r.err;
    return r;
  }

  // Every attempt reached this endpoint and ended in its handshake.
  void expect_nothing_readable(std::size_t connections_before, const Refusal& c) {
    EXPECT_EQ(tls.connection_count() - connections_before, c.attempts);
    EXPECT_EQ(tls.handshake_count(), 0u);
    EXPECT_EQ(tls.request_bytes(), "");
  }
};

// The endpoint is sound: a client that trusts its certificate gets through, through
// the proxy as well, and the endpoint records the request with its Authorization
// header while the proxy sees only the tunnel. Without this, the refusals below
// could pass against an endpoint that no client could use.
TEST_F(Https, TheEndpointServesAClientThatTrustsItsCertificate) {
  ConnectProxy proxy;
  CURL* curl = curl_easy_init();
  ASSERT_NE(curl, nullptr);
  std::string pem = tls.certificate_pem();
  curl_blob ca{pem.data(), pem.size(), CURL_BLOB_COPY};
  const std::string url = tls.base_url() + "/market/markets";
  const std::string auth = "Authorization: Bearer " + kToken;
  curl_slist* headers = curl_slist_append(nullptr, auth.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &ca);
  curl_easy_setopt(curl, CURLOPT_PROXY, proxy.url().c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);

  ASSERT_EQ(code, CURLE_OK) << curl_easy_strerror(code);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(tls.handshake_count(), 1u);
  const std::string request = tls.request_bytes();
  EXPECT_TRUE(request.starts_with("GET /open/v1/market/markets HTTP/1.1\r\n")) << request;
  EXPECT_NE(request.find(auth + "\r\n"), std::string::npos) << request;
  const auto seen = proxy.received();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].starts_with("CONNECT 127.0.0.1:" + std::to_string(tls.port()) + " HTTP/1.1\r\n"));
  EXPECT_EQ(seen[0].find(kToken), std::string::npos);
}

// Wine's TLS (its Schannel) checks no server certificate; on Windows, Schannel checks it
// against the system's store.
constexpr const char* kWineTls = "wine's TLS does not check server certificates";

TEST_F(Https, AnUnverifiableCertificateIsRefusedBeforeAnyRequest) {
  if (brx::e2e::under_wine()) GTEST_SKIP() << kWineTls;
  for (const auto& c : kRefusals) {
    SCOPED_TRACE(c.name);
    const std::size_t before = tls.connection_count();
    refused(c);
    expect_nothing_readable(before, c);
  }
}

TEST_F(Https, AProxySeesOnlyTheTunnelAndTheCertificateIsStillRefused) {
  if (brx::e2e::under_wine()) GTEST_SKIP() << kWineTls;
  ConnectProxy proxy;
  env.set("HTTPS_PROXY", proxy.url());
  const std::string connect_line = "CONNECT 127.0.0.1:" + std::to_string(tls.port()) + " HTTP/1.1\r\n";
  for (const auto& c : kRefusals) {
    SCOPED_TRACE(c.name);
    const std::size_t before = tls.connection_count();
    const std::size_t seen_before = proxy.received().size();
    refused(c);
    expect_nothing_readable(before, c);

    const auto seen = proxy.received();
    ASSERT_EQ(seen.size() - seen_before, c.attempts);
    for (std::size_t i = seen_before; i < seen.size(); ++i) {
      const std::string& bytes = seen[i];
      EXPECT_TRUE(bytes.starts_with(connect_line)) << bytes;
      const std::size_t head_end = bytes.find("\r\n\r\n");
      ASSERT_NE(head_end, std::string::npos) << bytes;
      // After the head, only TLS records: the first is the client's handshake.
      ASSERT_GT(bytes.size(), head_end + 4);
      EXPECT_EQ(static_cast<unsigned char>(bytes[head_end + 4]), 0x16);
      EXPECT_EQ(lower(bytes).find("authorization"), std::string::npos) << bytes.substr(0, head_end);
      EXPECT_EQ(bytes.find(kToken), std::string::npos);
    }
  }
}

}  // namespace
