/*
 * Returns the bytes as text unchanged, ignoring the flag and writer arguments.
 */
#include "platform/output_text.hpp"

namespace brx::platform {

std::string output_text(std::string_view bytes, bool, WriterText) { return std::string(bytes); }

}  // namespace brx::platform
