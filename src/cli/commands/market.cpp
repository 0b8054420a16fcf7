// Arguments of the market-data leaves `symbols` and `calendar`.
#include "cli/commands/defaults.hpp"
#include "cli/commands/subcommands.hpp"

namespace brx::cli {
namespace {

using namespace parser;

// Rows are Symbols' fields in order. page and size are U32 rows that fill std::uint32_t, with the
// default texts "1" and "5".
constexpr Arg kSymbolsArgs[] = {
    option("market"),
    option("keyword"),
    option("page", Kind::U32).defaults(kDefaultPageText),
    option("size", Kind::U32).defaults(kDefaultSizeText),
};

// exchange is positional and fills a std::string, and only_open fills a bool.
constexpr Arg kCalendarArgs[] = {
    positional("exchange"),
    option("start"),
    option("end"),
    flag("only_open"),
};

}  // namespace

std::span<const Arg> symbols_args() { return kSymbolsArgs; }
std::span<const Arg> calendar_args() { return kCalendarArgs; }

}  // namespace brx::cli
