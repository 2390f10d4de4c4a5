# SPDX-License-Identifier: MIT
# What the tools' I/O may use beyond plain read(2) and write(2): each system
# call or constant is checked for, and its result reaches the code as a 0 or
# 1 in luma_config.h. LUMA_PLAIN_IO turns every one of them off, so that the
# plain path that other systems build can be built and tested here.
include(CheckIncludeFileCXX)
include(CheckCXXSymbolExists)
include(CMakePushCheckState)

option(LUMA_PLAIN_IO "Build the tools' plain read/write path only (no vmsplice, pipe sizes, mremap, huge pages or packet input)" OFF)

cmake_push_check_state(RESET)
set(CMAKE_REQUIRED_DEFINITIONS -D_GNU_SOURCE)
set(CMAKE_REQUIRED_QUIET ON)

# The POSIX base, which Windows lacks; each has a Windows form in its place.
check_include_file_cxx(poll.h LUMA_HAVE_POLL)
check_include_file_cxx(sys/mman.h LUMA_HAVE_MMAN)
check_cxx_symbol_exists(pread unistd.h LUMA_HAVE_PREAD)
check_cxx_symbol_exists(SIGXFSZ signal.h LUMA_HAVE_SIGXFSZ)
check_cxx_symbol_exists(sched_getaffinity sched.h luma_have_getaffinity)
check_cxx_symbol_exists(CPU_COUNT sched.h luma_have_cpu_count)

# Linux's own, each with the plain path in its place where it is missing.
check_cxx_symbol_exists(vmsplice fcntl.h luma_have_vmsplice)
check_cxx_symbol_exists(F_SETPIPE_SZ fcntl.h luma_have_setpipe_sz)
check_cxx_symbol_exists(F_GETPIPE_SZ fcntl.h luma_have_getpipe_sz)
check_cxx_symbol_exists(mremap sys/mman.h luma_have_mremap)
check_cxx_symbol_exists(MREMAP_FIXED sys/mman.h luma_have_mremap_fixed)
check_cxx_symbol_exists(MADV_HUGEPAGE sys/mman.h luma_have_madv_hugepage)
check_cxx_symbol_exists(PR_GET_THP_DISABLE sys/prctl.h luma_have_thp_prctl)
check_cxx_symbol_exists(tee fcntl.h luma_have_tee)
check_cxx_symbol_exists(pipe2 unistd.h luma_have_pipe2)
check_cxx_symbol_exists(MSG_TRUNC sys/socket.h luma_have_msg_trunc)
check_cxx_symbol_exists(SOCK_SEQPACKET sys/socket.h luma_have_seqpacket)
cmake_pop_check_state()

set(LUMA_HAVE_SCHED_AFFINITY OFF)
if(luma_have_getaffinity AND luma_have_cpu_count)
  set(LUMA_HAVE_SCHED_AFFINITY ON)
endif()

set(LUMA_HAVE_VMSPLICE OFF)
set(LUMA_HAVE_PIPE_SIZE OFF)
set(LUMA_HAVE_MREMAP OFF)
set(LUMA_HAVE_HUGE_PAGES OFF)
set(LUMA_HAVE_THP_PRCTL OFF)
set(LUMA_HAVE_PACKET_INPUT OFF)
if(NOT LUMA_PLAIN_IO)
  if(luma_have_vmsplice)
    set(LUMA_HAVE_VMSPLICE ON)
  endif()
  if(luma_have_setpipe_sz AND luma_have_getpipe_sz)
    set(LUMA_HAVE_PIPE_SIZE ON)
  endif()
  if(luma_have_mremap AND luma_have_mremap_fixed)
    set(LUMA_HAVE_MREMAP ON)
  endif()
  # Huge pages as Linux has them: advised per mapping, turned off system-wide
  # in /sys or per process with prctl.
  if(luma_have_madv_hugepage AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(LUMA_HAVE_HUGE_PAGES ON)
    if(luma_have_thp_prctl)
      set(LUMA_HAVE_THP_PRCTL ON)
    endif()
  endif()
  # A packet pipe is told by a copy of what it holds (tee), and a packet
  # socket's length comes from recv with MSG_TRUNC, which reports the whole
  # packet as Linux does.
  if(luma_have_tee AND luma_have_pipe2 AND luma_have_msg_trunc AND luma_have_seqpacket)
    set(LUMA_HAVE_PACKET_INPUT ON)
  endif()
endif()
