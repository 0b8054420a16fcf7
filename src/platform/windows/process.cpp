#include "platform/process.hpp"

#include "platform/windows/wide.hpp"

namespace brx::platform {

std::expected<ProcessResult, std::string> run_program(const std::string& /*program*/,
                                                      const std::vector<std::string>& /*args*/,
                                                      const RunLimits& /*limits*/) {
  return std::unexpected(std::string("Windows 版 brx 尚不能运行包管理器"));
}

void default_sigchld() noexcept {}

std::expected<std::string, std::string> current_executable_path() {
  std::wstring module(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
    if (n == 0) return std::unexpected(win::last_error_message());
    // A name that fills the buffer may have been cut short.
    if (n < module.size()) {
      module.resize(n);
      break;
    }
    module.resize(module.size() * 2);
  }
  // The name the program was started by may hold a link, a short 8.3 name or a
  // mapped drive; the file itself knows its one canonical name.
  win::Handle file(::CreateFileW(module.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return std::unexpected(win::last_error_message());
  std::wstring final_path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetFinalPathNameByHandleW(file.get(), final_path.data(), static_cast<DWORD>(final_path.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return std::unexpected(win::last_error_message());
    if (n < final_path.size()) {
      final_path.resize(n);
      return win::narrow(final_path);
    }
    final_path.resize(n);  // the room it needs, its end included
  }
}

}  // namespace brx::platform
