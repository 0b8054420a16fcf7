#pragma once
// Texts the TOML library reads without checking them first. It assumes what no
// valid document breaks, which is an assertion in checked builds and undefined
// behaviour in optimised builds of some compilers; such texts are refused before
// the library sees them. Known are a table header whose first key character can
// open no key ("[=]", "[#]", "[" and a control character), an array element that
// starts with "}" or a line separator, and date-times broken off after their date
// ("1979-05-27Tx:", "1979-05-27 1"). Every one of them is invalid TOML.
#include <cstddef>
#include <optional>
#include <string_view>

namespace brx::toml_text {

struct Trap {
  std::size_t at;           // the byte the library would trip over
  std::string_view reason;  // "table header: expected a key"
};

std::optional<Trap> find_trap(std::string_view text);

}  // namespace brx::toml_text
