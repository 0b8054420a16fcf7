// Loaded through LD_PRELOAD into wine running brx.exe, for the end-to-end tests of the
// Windows program: when wine flushes a file whose Unix path holds "credentials.tmp." to
// disk (a save's FlushFileBuffers, once the temporary file holding every token is
// complete and before its rename), it raises SIGINT, which wine turns into a Ctrl-C
// event for the program, and that thread of the program then waits for the event's
// handling to end the process, so that no rename can come first. Nothing of the C++
// runtime is used.
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

void interrupt_if_credentials(int fd) {
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return;
  path[n] = '\0';
  if (strstr(path, "credentials.tmp.") == nullptr) return;
  raise(SIGINT);
  // The handler runs on a thread of its own; the harness's deadline ends a program that
  // would never end.
  for (;;) pause();
}

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int fsync(int fd) {
  interrupt_if_credentials(fd);
  return next<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd) {
  interrupt_if_credentials(fd);
  return next<int (*)(int)>("fdatasync")(fd);
}

}  // extern "C"
