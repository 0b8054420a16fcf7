#pragma once
// The skill books the program carries and the common section every book includes.
#include <span>
#include <string>
#include <string_view>

namespace brx::skills {

struct SkillBook {
  std::string_view key;
  std::string_view dir;
  std::string_view text;
};

// In install order: factor, strategy, guide, portfolio.
std::span<const SkillBook> skill_books();

const SkillBook* find_skill_book(std::string_view key);

// Shared by all books; each book holds its placeholder line once.
std::string_view common_section();

inline constexpr std::string_view kCommonPlaceholder = "<!-- COMMON -->";

// The text written as SKILL.md: each placeholder replaced by the common section
// without its trailing white space.
std::string render_skill_book(std::string_view book_text);

}  // namespace brx::skills
