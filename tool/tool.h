// SPDX-License-Identifier: MIT
// What the main functions of both programs share: start-up, the one run of
// the conversion, and reporting a failure as one line on standard error.
#pragma once

#include "tool/stream.h"

// The first call of main. Ignores SIGXFSZ, so that a file-size limit fails
// the write like any other error instead of killing the process (on Windows,
// which has none, makes the standard descriptors binary instead), and makes a
// failure that cannot even be thrown (no memory left for the exception) end
// as out of memory (named as tool_run names it) with status 1 rather than by
// a signal.
void tool_start(const char* name) noexcept;

// Writes "<name>: <message>\n" to standard error in one write, with the
// name given to tool_start. Allocates nothing.
void tool_report(const char* message) noexcept;

// The same, formatted as by printf into a buffer of the process's own.
void tool_reportf(const char* format, ...) noexcept __attribute__((format(LUMA_PRINTF_FORMAT, 1, 2)));

// Writes `text` to standard output, as --help and --version do: returns 0,
// or 1 after reporting a failed write or close.
int tool_print(const char* text, std::size_t bytes) noexcept;

// The input given as a file name instead of on standard input (`lumamerge
// in.ppm`, or the file names of a loop): the first of the `count` arguments
// that names an existing path, file or folder, is reported as no option,
// with `usage_line`, and true returned. Arguments that name nothing stay
// ignored.
bool tool_refuse_paths(char** args, int count, const char* usage_line) noexcept;

// Keeps a warning about the command line, formatted as by printf, for
// tool_run to write as "<name>: warning: <text>" with those about the header
// (see luma::ppm_header_warnings), each once, when the image is known to be
// all there and before any of it is written: a run that fails writes its
// failure alone. Keeps at most two.
void tool_warnf(const char* format, ...) noexcept __attribute__((format(printf, 1, 2)));

// Runs one conversion through `stage` from standard input to standard
// output: the header, the raster opened (a file by offset, anything else read
// whole), then the stream driver with the workers that LUMA_THREADS or the
// CPUs allow. Refused first, before anything is read: a LUMA_THREADS that is
// not a whole number from 1 to stream_workers_max, a terminal on standard
// input, with `terminal_message` (a person who typed the command without `<`
// would otherwise wait for nothing), and standard output that is the very
// file standard input reads (`1<>in.ppm`). Returns the exit status: 0
// after a conversion, 1 after reporting a failure; out of memory names the
// image's size once its header is known.
int tool_run(const char* terminal_message, const stream_stage& stage) noexcept;
