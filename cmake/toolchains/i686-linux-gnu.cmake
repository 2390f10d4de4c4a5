# SPDX-License-Identifier: MIT
# Cross build for 32-bit x86 Linux with Debian's g++-i686-linux-gnu, for
# testing on an x86-64 Linux host, whose kernel runs 32-bit x86 programs
# itself: they are linked to load the toolchain's own C library
# (libc6-i386-cross, under /usr/i686-linux-gnu), so they run as they stand,
# the tests' children too, with no emulator. (qemu-i386 7.2 hangs in the
# library's test of several threads at once.) Such programs run on this
# build machine only; on a real i686 system drop the two -Wl options.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT
  "-Wl,--dynamic-linker=/usr/i686-linux-gnu/lib/ld-linux.so.2 -Wl,-rpath,/usr/i686-linux-gnu/lib")
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
