// SPDX-License-Identifier: MIT
// What the main functions of both programs share: start-up, the one run of
// the conversion, and reporting a failure as one line on standard error.
#pragma once

#include "imageio/ppm.h"

// The first call of main. Ignores SIGXFSZ, so that a file-size limit fails
// the write like any other error instead of killing the process, and makes a
// failure that cannot even be thrown (no memory left for the exception) end
// as out of memory (named as tool_run names it) with status 1 rather than by
// a signal.
void tool_start(const char* name) noexcept;

// Writes "<name>: <message>\n" to standard error in one write, with the
// name given to tool_start. Allocates nothing.
void tool_report(const char* message) noexcept;

// The same, formatted as by printf into a buffer of the process's own.
void tool_reportf(const char* format, ...) noexcept __attribute__((format(printf, 1, 2)));

// Runs `pipeline` once on standard input and output, with `arg` passed on.
// A terminal on standard input is refused first, with `terminal_message`
// (a person who typed the command without `<` would otherwise wait for
// nothing). Returns the exit status: 0 after a conversion, 1 after reporting
// the failure that `pipeline` threw; out of memory names the image's size
// once its header is known.
int tool_run(const char* terminal_message, void (*pipeline)(ppm_input&, ppm_output&, int), int arg) noexcept;
