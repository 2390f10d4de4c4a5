// SPDX-License-Identifier: MIT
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
    int out_pipe_size = 0;  // for output into a pipe: its largest size seen while reading it
    int in_pipe_size = 0;   // for input from a pipe or named pipe: its largest size seen while feeding it
};

// Where the child's standard input comes from.
enum class tool_input {
    file,      // a regular file holding the input, as with `<`
    pipe,      // a pipe that the test feeds
    terminal,   // a pseudo-terminal (the input is not used)
    directory,  // the root directory, which cannot be read (nor is the input)
    closed,
    dev_null,   // /dev/null: no bytes (nor is the input)
    socket,     // a stream socket that the test feeds, as a pipe
    fifo,       // a named pipe that the test feeds
    // Fed in packets (see tool_setup::packets): a pipe whose writer writes
    // packets (O_DIRECT), and a sequenced-packet socket.
    packet_pipe,
    packet_socket,
};

// Where the child's standard output goes.
enum class tool_output {
    capture,   // a regular file, read back afterwards
    pipe,      // a pipe that the test reads to the end
    socket,    // a stream socket that the test reads to the end, as a service started by inetd has
    dev_null,
    dev_full,
    closed,
    // A pipe whose reader takes the first 10 bytes and then closes it, with
    // SIGPIPE at its default in the child, or ignored (so writes fail EPIPE).
    pipe_closed_early,
    pipe_closed_early_sigpipe_ignored,
    // The input file itself, opened for reading and writing and not cut, as
    // with `1<>in.ppm`; `out` is then that file as the run left it.
    input_file,
};

// How the child is run. Every signal disposition the tools care about starts
// at its default, whatever the test runner has.
struct tool_setup {
    tool_input input = tool_input::file;
    tool_output output = tool_output::capture;
    // The child's ends of the pipes are non-blocking, and the test holds
    // back: the input comes in two parts with a pause between them, and the
    // output is read only after a pause, so the child finds both not ready.
    bool nonblocking = false;
    // The sizes of the test's writes into the input, the last one repeated
    // for the rest; empty: as much as goes at once. Into a packet input each
    // write is a packet (a pipe's, of at most a page, as the kernel splits).
    std::vector<std::size_t> packets;
    int timeout_seconds = 120;       // then the child is killed (SIGKILL) and timed_out set
    std::size_t address_space = 0;   // RLIMIT_AS in bytes; 0 leaves it alone
    std::size_t data = 0;            // RLIMIT_DATA in bytes; 0 leaves it alone
    std::size_t file_size = 0;       // RLIMIT_FSIZE in bytes; 0 leaves it alone
    // A file to read the input from instead of the `input` string: a child's
    // peak memory counts the memory of the test process it was forked from,
    // so a test that measures it keeps large inputs out of its own memory.
    std::string input_file;
    // Faults for the test library preloaded into the child (see
    // tests/support/fault_shim.cpp); empty: no library.
    std::string faults;
    // LUMA_THREADS for the child; empty: as the test runner has it, so that
    // a whole run of the suite can ask for a number of workers.
    std::string threads;
    // Transparent huge pages turned off for the child and what it runs
    // (prctl PR_SET_THP_DISABLE, kept over exec), as some launchers do.
    bool huge_pages_off = false;
    // Standard error a pseudo-terminal, in raw mode so that its bytes come
    // back unchanged in `err`, as a person at a terminal would see them.
    bool error_terminal = false;
    // The size the test gives its pipes to the child (input and output)
    // before the child starts; 0: the system's default.
    int pipe_size = 0;
};

// Runs `path` with `args` (argv[0] is added) on `input` as `setup` says.
// When the environment variable LUMA_TOOL_WRAPPER is set (for instance to
// "valgrind --error-exitcode=99 -q"), its words are put in front of the path.
tool_result run_tool(const std::string& path, const std::vector<std::string>& args, const std::string& input,
                     const tool_setup& setup = {});

// The same with only the output chosen.
tool_result run_tool(const std::string& path, const std::vector<std::string>& args, const std::string& input,
                     tool_output output);

// True when LUMA_TOOL_WRAPPER is set: the peak RSS is then the wrapper's, and
// limits and preloaded faults apply to the wrapper too.
bool tool_wrapped();

// Runs a shell command line with `input` on standard input (a file, or a
// pipe that the test feeds); for pipelines.
// LUMA_SHELL_WRAPPER, when set, is put in front of the shell the same way (a
// wrapper that follows the shell into the programs that it starts).
// `packets`: as tool_setup::packets.
tool_result run_shell(const std::string& command, const std::string& input, tool_input from = tool_input::file,
                      const std::vector<std::size_t>& packets = {});
