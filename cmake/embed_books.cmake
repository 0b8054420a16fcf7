# Run by the build (cmake -P): writes OUT, a C++ source that holds each book NAMES
# (comma-separated) of BOOK_DIR as data, @BRX_WEB_APP_URL@ replaced by the address in
# URL_FILE. Every byte becomes a hex escape, so no text in a book can end its literal.
file(READ "${URL_FILE}" url)
string(STRIP "${url}" url)
string(REPLACE "," ";" names "${NAMES}")
string(REPEAT "." 64 line)  # 32 bytes, two hex digits each
set(body "")
foreach(name IN LISTS names)
  set(path "${BOOK_DIR}/${name}.md")
  file(READ "${path}" text)
  file(SIZE "${path}" size)
  string(LENGTH "${text}" length)
  if(NOT length EQUAL size)
    message(FATAL_ERROR "${path}: a NUL byte ends the text early")
  endif()
  string(REPLACE "@BRX_WEB_APP_URL@" "${url}" text "${text}")
  string(HEX "${text}" hex)
  string(REGEX REPLACE "(${line})" "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-fA-F][0-9a-fA-F])" "\\\\x\\1" hex "${hex}")
  string(REPLACE "\n" "\"\n    \"" hex "${hex}")
  string(APPEND body "\nconstexpr char ${name}_bytes[] =\n    \"${hex}\";\n"
                     "constinit const std::string_view ${name}{${name}_bytes, sizeof ${name}_bytes - 1};\n")
endforeach()
file(WRITE "${OUT}" "// Generated from ${BOOK_DIR} by cmake/embed_books.cmake: edit the Markdown files.\n"
                    "#include \"skills/book_texts.hpp\"\n\nnamespace brx::skills::book_texts {\n"
                    "${body}\n}  // namespace brx::skills::book_texts\n")
