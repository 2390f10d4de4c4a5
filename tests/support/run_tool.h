// Runs one of the built programs as a child process and captures its results.
#pragma once

#include <string>
#include <vector>

struct tool_result {
    std::string out;  // standard output, byte for byte
    std::string err;  // standard error, byte for byte
    int status;       // exit status, or 128 + signal number when killed
};

// Where the child's standard output goes.
enum class tool_output { capture, dev_full, closed };

// Runs `path` with `args` (argv[0] is added), feeding `input` on standard
// input from a file, so the child sees a regular file as it would with `<`.
tool_result run_tool(const std::string& path, const std::vector<std::string>& args, const std::string& input,
                     tool_output output = tool_output::capture);

// Runs a shell command line with `input` on standard input; for pipelines.
tool_result run_shell(const std::string& command, const std::string& input);
