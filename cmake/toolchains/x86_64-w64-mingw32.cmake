# SPDX-License-Identifier: MIT
# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64),
# its programs and tests run under wine64 (Debian's wine64):
#
#     cmake -S . -B build-windows --toolchain cmake/toolchains/x86_64-w64-mingw32.cmake
#
# The compilers of the POSIX thread model, which std::thread needs there.
# Programs are linked statically (the C++ runtime, libgcc and winpthreads
# inside), so that they run with the system's DLLs and the project's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# Debian installs the loader outside PATH.
find_program(LUMA_WINE64 wine64 PATHS /usr/lib/wine NO_CACHE)
if(LUMA_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LUMA_WINE64})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
