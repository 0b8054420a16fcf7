// Loaded into brx by the end-to-end tests through LD_PRELOAD: when a rename's source
// path holds "credentials.tmp", the signal numbered by BRX_TEST_RENAME_SIGNAL is
// raised first, so that it lands at the one moment a save's temporary file, holding
// every token, exists and is complete. Nothing of the C++ runtime is used: brx has
// its own linked in.
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

namespace {

void signal_if_credentials(const char* from) {
  const char* number = getenv("BRX_TEST_RENAME_SIGNAL");
  if (number != nullptr && from != nullptr && strstr(from, "credentials.tmp") != nullptr) raise(atoi(number));
}

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int rename(const char* from, const char* to) noexcept {
  signal_if_credentials(from);
  const auto real = next<int (*)(const char*, const char*)>("rename");
  return real(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) noexcept {
  signal_if_credentials(from);
  const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
  return real(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) noexcept {
  signal_if_credentials(from);
  const auto real = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  return real(from_dir, from, to_dir, to, flags);
}

}  // extern "C"
