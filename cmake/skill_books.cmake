# The skill books are Markdown files under src/skills/books; the build turns them into
# program data for brx_core, the web application's address written in.
if(NOT BRX_WEB_APP_URL MATCHES "^https?://[^/ \t\r\n]+(/[^ \t\r\n]*[^/ \t\r\n])?$")
  message(FATAL_ERROR "BRX_WEB_APP_URL must be an http(s) address without blanks or a trailing slash, not '${BRX_WEB_APP_URL}'")
endif()
set(_books common factor strategy guide portfolio)
set(_book_dir ${CMAKE_SOURCE_DIR}/src/skills/books)
list(TRANSFORM _books PREPEND ${_book_dir}/ OUTPUT_VARIABLE _book_files)
list(TRANSFORM _book_files APPEND .md)
set(_gen ${CMAKE_BINARY_DIR}/generated/skills)
# Rewritten only when the address changes, so a new address regenerates the texts.
file(CONFIGURE OUTPUT ${_gen}/web_app_url.txt CONTENT "@BRX_WEB_APP_URL@" @ONLY)
string(REPLACE ";" "," _book_names "${_books}")
add_custom_command(
  OUTPUT ${_gen}/book_texts.cpp
  COMMAND ${CMAKE_COMMAND} -DBOOK_DIR=${_book_dir} -DNAMES=${_book_names} -DURL_FILE=${_gen}/web_app_url.txt
          -DOUT=${_gen}/book_texts.cpp -P ${CMAKE_SOURCE_DIR}/cmake/embed_books.cmake
  DEPENDS ${_book_files} ${_gen}/web_app_url.txt ${CMAKE_SOURCE_DIR}/cmake/embed_books.cmake
  COMMENT "Embedding the skill books"
  VERBATIM)
target_sources(brx_core PRIVATE ${_gen}/book_texts.cpp)
