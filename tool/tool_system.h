// SPDX-License-Identifier: MIT
// What the programs' start-up asks of the system, in one place for each
// system: Unix's calls, or Windows' forms of them.
#pragma once

// Makes the standard descriptors binary (Windows would turn "\n" into
// "\r\n" and stop reading at a Ctrl-Z byte) and keeps a file-size limit from
// killing the process (SIGXFSZ ignored: the write fails instead). Nothing
// else to do elsewhere.
void system_start() noexcept;

// Whether `fd` is a terminal: isatty on Unix; a console on Windows (where
// isatty also says so of NUL and of every other character device).
bool is_terminal(int fd) noexcept;

// Whether descriptors `a` and `b` are both open on one regular file: the
// same device and inode on Unix, the same volume and file index on Windows.
bool same_regular_file(int a, int b) noexcept;
