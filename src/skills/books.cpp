#include "skills/books.hpp"

#include "util/text.hpp"

#include <array>

namespace brx::skills {
namespace {

#include "skills/book_texts.inc"

constexpr std::array<SkillBook, 4> kBooks{{
    {"factor", "brx-factor", kFactorBook},
    {"strategy", "brx-strategy", kStrategyBook},
    {"guide", "brx-guide", kGuideBook},
    {"portfolio", "brx-portfolio", kPortfolioBook},
}};

}  // namespace

std::span<const SkillBook> skill_books() { return kBooks; }

const SkillBook* find_skill_book(std::string_view key) {
  for (const auto& b : kBooks) {
    if (b.key == key) return &b;
  }
  return nullptr;
}

std::string_view common_section() { return kCommonSection; }

std::string render_skill_book(std::string_view book_text) {
  const std::string_view common = common_section();
  const std::string_view trimmed = text::trim(common);
  const std::string_view inserted =
      trimmed.empty() ? std::string_view{} : common.substr(0, static_cast<std::size_t>(trimmed.data() + trimmed.size() - common.data()));
  std::string out;
  std::size_t from = 0;
  for (;;) {
    const auto at = book_text.find(kCommonPlaceholder, from);
    if (at == std::string_view::npos) break;
    out.append(book_text.substr(from, at - from));
    out.append(inserted);
    from = at + kCommonPlaceholder.size();
  }
  out.append(book_text.substr(from));
  return out;
}

}  // namespace brx::skills
