# SPDX-License-Identifier: MIT
# Turns the static library into one relocatable object in which every
# symbol but the interface's is local: its objects are partly linked
# (ld -r), and objcopy makes each hidden symbol local. A program that links
# libluma.a then cannot clash with the library's internal functions.
#
#   cmake -DLD=... -DOBJCOPY=... -DAR=... -DARCHIVE=libluma.a -P localize.cmake
set(object "${ARCHIVE}.o")
execute_process(COMMAND "${LD}" -r --whole-archive "${ARCHIVE}" -o "${object}" RESULT_VARIABLE failed)
if(NOT failed)
  execute_process(COMMAND "${OBJCOPY}" --localize-hidden "${object}" RESULT_VARIABLE failed)
endif()
if(NOT failed)
  file(REMOVE "${ARCHIVE}")
  execute_process(COMMAND "${AR}" rcs "${ARCHIVE}" "${object}" RESULT_VARIABLE failed)
endif()
file(REMOVE "${object}")
if(failed)
  file(REMOVE "${ARCHIVE}")
  message(FATAL_ERROR "could not localize the internal symbols of ${ARCHIVE}")
endif()
