#pragma once
// The texts of src/skills/books/*.md. The build compiles them in (cmake/embed_books.cmake),
// with the web application's address written where a book names @BRX_WEB_APP_URL@.
#include <string_view>

namespace brx::skills::book_texts {

extern const std::string_view common;
extern const std::string_view factor;
extern const std::string_view strategy;
extern const std::string_view guide;
extern const std::string_view portfolio;

}  // namespace brx::skills::book_texts
