// Runs one of the built programs as a child process and captures its results.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct tool_result {
    std::string out;        // standard output, byte for byte (what the reader took, for a pipe)
    std::string err;        // standard error, byte for byte
    int status;             // exit status, or 128 + signal number when killed
    long peak_rss_kib = 0;  // the child's peak resident set size, from wait4
    bool timed_out = false; // killed for running past the time limit
};

// Where the child's standard output goes.
enum class tool_output {
    capture,
    dev_full,
    closed,
    // A pipe whose reader takes the first 10 bytes and then closes it, with
    // SIGPIPE at its default in the child, or ignored (so writes fail EPIPE).
    pipe_closed_early,
    pipe_closed_early_sigpipe_ignored,
    // A regular file that may not grow past tool_file_size_limit bytes, with
    // SIGXFSZ ignored: the write that crosses the limit falls short.
    file_size_limited,
};

inline constexpr std::size_t tool_file_size_limit = 4096;

struct tool_limits {
    int timeout_seconds = 120;      // then the child is killed (SIGKILL) and timed_out set
    std::size_t address_space = 0;  // RLIMIT_AS for the child in bytes; 0 leaves it alone
};

// Runs `path` with `args` (argv[0] is added), feeding `input` on standard
// input from a file, so the child sees a regular file as it would with `<`.
// When the environment variable LUMA_TOOL_WRAPPER is set (for instance to
// "valgrind --error-exitcode=99 -q"), its words are put in front of the path.
tool_result run_tool(const std::string& path, const std::vector<std::string>& args, const std::string& input,
                     tool_output output = tool_output::capture, const tool_limits& limits = {});

// True when LUMA_TOOL_WRAPPER is set: the peak RSS is then the wrapper's.
bool tool_wrapped();

// Runs a shell command line with `input` on standard input; for pipelines.
// LUMA_SHELL_WRAPPER, when set, is put in front of the shell the same way (a
// wrapper that follows the shell into the programs that it starts).
tool_result run_shell(const std::string& command, const std::string& input);
