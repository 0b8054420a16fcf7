/*
 * Lists the skill books, finds one by key, and renders a book by putting the common section
 * wherever the placeholder appears.
 */
#include "skills/books.hpp"

#include "skills/book_texts.hpp"
#include "util/text.hpp"

#include <array>

namespace brx::skills {

std::span<const SkillBook> skill_books() {
  // Built on first use: the texts live in another translation unit.
  static const std::array<SkillBook, 4> books{{
      {"factor", "brx-factor", book_texts::factor},
      {"strategy", "brx-strategy", book_texts::strategy},
      {"guide", "brx-guide", book_texts::guide},
      {"portfolio", "brx-portfolio", book_texts::portfolio},
  }};
  return books;
}

// Linear search by key; returns nullptr when no book has that key.
const SkillBook* find_skill_book(std::string_view key) {
  for (const auto& b : skill_books()) {
    if (b.key == key) return &b;
  }
  return nullptr;
}

std::string_view common_section() { return book_texts::common; }

std::string render_skill_book(std::string_view book_text) {
  const std::string_view common = common_section();
  const std::string_view trimmed = text::trim(common);
  // Keeps common up to where its trimmed form ends, so trailing white space is dropped and leading
  // white space kept; an all-blank section inserts nothing.
  const std::string_view inserted =
      trimmed.empty() ? std::string_view{} : common.substr(0, static_cast<std::size_t>(trimmed.data() + trimmed.size() - common.data()));
  std::string out;
  std::size_t from = 0;
  for (;;) {
    // Every occurrence is replaced, left to right; a book without the placeholder comes back
    // unchanged.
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
