#pragma once
// libcurl's URL parser, owned; used to check the base address and proxy addresses.
#include <curl/curl.h>

#include <string>

namespace brx::client {

class CurlUrl {
 public:
  CurlUrl() : h_(curl_url()) {}
  ~CurlUrl() { curl_url_cleanup(h_); }
  CurlUrl(const CurlUrl&) = delete;
  CurlUrl& operator=(const CurlUrl&) = delete;

  CURLUcode parse(const std::string& text, unsigned flags) {
    return h_ == nullptr ? CURLUE_OUT_OF_MEMORY : curl_url_set(h_, CURLUPART_URL, text.c_str(), flags);
  }
  // The part, or "" when it is absent.
  std::string get(CURLUPart part, unsigned flags = 0) const {
    char* out = nullptr;
    if (h_ == nullptr || curl_url_get(h_, part, &out, flags) != CURLUE_OK || out == nullptr) return {};
    std::string s(out);
    curl_free(out);
    return s;
  }

 private:
  CURLU* h_;
};

}  // namespace brx::client
