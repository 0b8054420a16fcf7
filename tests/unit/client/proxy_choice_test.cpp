#include "client/http_agent.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace brx::client;

// One case: the variables that are present, and the proxy and no_proxy values expected back.
struct Case {
  std::map<std::string, std::string> env;
  ProxyChoice expected;
};

TEST(ProxyChoice, FirstSetAndUsableInTheProgramsOrder) {
  const Case cases[] = {
      {{}, {"", ""}},
      {{{"http_proxy", "http://p6:1"}, {"HTTP_PROXY", "http://p5:1"}}, {"http://p5:1/", ""}},
      {{{"http_proxy", "http://p6:1"}}, {"http://p6:1/", ""}},
      {{{"https_proxy", "http://p4:1"}, {"HTTP_PROXY", "http://p5:1"}}, {"http://p4:1/", ""}},
      {{{"HTTPS_PROXY", "http://p3:1"}, {"https_proxy", "http://p4:1"}}, {"http://p3:1/", ""}},
      {{{"all_proxy", "socks5h://p2:1080"}, {"HTTPS_PROXY", "http://p3:1"}}, {"socks5h://p2:1080/", ""}},
      {{{"ALL_PROXY", "http://p1:1"}, {"all_proxy", "http://p2:1"}}, {"http://p1:1/", ""}},
      // Values that cannot be used are passed over.
      {{{"ALL_PROXY", ""}, {"all_proxy", "   "}, {"HTTPS_PROXY", "ftp://p:1"}, {"https_proxy", "http://"},
        {"HTTP_PROXY", "p5:3128"}},
       {"http://p5:3128/", ""}},
      {{{"ALL_PROXY", "\xFFp"}, {"http_proxy", " http://p6:1 "}}, {"http://p6:1/", ""}},
      {{{"ALL_PROXY", "http://p1:1"}, {"NO_PROXY", "a.example,.b.example"}, {"no_proxy", "c"}},
       {"http://p1:1/", "a.example,.b.example"}},
      {{{"no_proxy", "c.example"}}, {"", "c.example"}},
      {{{"NO_PROXY", ""}, {"no_proxy", "c.example"}}, {"", ""}},
  };
  for (const auto& c : cases) {
    // The lookup gives nullopt for any name the case does not set, which differs from an empty
    // value: an empty NO_PROXY still overrides no_proxy.
    const auto got = choose_proxy([&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    });
    EXPECT_EQ(got.proxy, c.expected.proxy);
    EXPECT_EQ(got.no_proxy, c.expected.no_proxy);
  }
}

}  // namespace
