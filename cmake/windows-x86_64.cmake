# Cross-builds the Windows program on Debian with mingw-w64 and runs its test programs under wine:
#   cmake -S . -B build-windows -G Ninja --toolchain cmake/windows-x86_64.cmake
# scripts/build-windows does that, after scripts/windows-deps has built the libraries into
# <build>/deps/prefix (BRX_WINDOWS_DEPS names another prefix).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix thread model: libstdc++'s std::thread and std::mutex need it.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Programs carry libgcc, libstdc++ and winpthread: nothing but Windows' own DLLs beside them.
# In C++23 <typeinfo> defines type_info::operator== inline, while this g++'s static libstdc++
# (12, mingw) still holds its own definition of it (GCC bug 110572): the link would fail on
# those two identical definitions. The Linux builds' links still catch duplicates of ours.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--allow-multiple-definition")

# Headers, libraries and packages come from the toolchain's root and the built prefix only,
# never from the host's /usr (the host's header-only libraries are linked into the prefix).
if(NOT BRX_WINDOWS_DEPS)
  set(BRX_WINDOWS_DEPS ${CMAKE_BINARY_DIR}/deps/prefix)
endif()
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${BRX_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and gtest_discover_tests run the programs under wine, in a prefix of the build's own.
# A build that runs nothing (the libraries') sets it empty.
set(BRX_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/windows/wine-run ${BRX_WINE_PREFIX})
endif()
