/*
 * Builds credentials JSON from consecutively numbered identities, and finds how many fit a byte
 * budget by measuring the text for one and two identities instead of counting characters by hand.
 */
#include "support/credentials_text.hpp"

#include <cstdio>

namespace brx::test {

std::string numbered_identity(std::size_t i) {
  char name[16];
  // "%05zu" pads to five digits, so names sort in number order up to 99999; larger numbers print
  // more digits and still fit the buffer.
  std::snprintf(name, sizeof name, "a%05zu", i);
  return name;
}

std::string numbered_credentials(std::size_t first, std::size_t count, std::string_view token, IdentityForm form) {
  std::string out = R"({"version":1,"active":null,"identities":{)";
  for (std::size_t i = first; i < first + count; ++i) {
    if (i > first) out += ',';
    out += '"';
    out += numbered_identity(i);
    out += "\":";
    if (form == IdentityForm::written) {
      out += R"({"account":"a","token":")";
      out += token;
      out += R"(","writePolicy":"deny"})";
    } else {
      out += R"(["a",")";
      out += token;
      out += R"(","deny"])";
    }
  }
  return out + "}}";
}

std::size_t identities_within(std::size_t bytes, std::string_view token, IdentityForm form) {
  // Every identity takes the same room, the comma before it included.
  const std::size_t one = numbered_credentials(0, 1, token, form).size();
  const std::size_t each = numbered_credentials(0, 2, token, form).size() - one;
  // If one identity makes 100 bytes and each further one 60, a budget of 250 gives 1 + 150 / 60 =
  // 3; this holds only while every name has five digits.
  return bytes < one ? 0 : 1 + (bytes - one) / each;
}

}  // namespace brx::test
