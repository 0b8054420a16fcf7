/*
 * Gives the command-line arguments that follow the program's own name in argv[0].
 */
#include "platform/command_line.hpp"

namespace brx::platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace brx::platform
