// SPDX-License-Identifier: MIT
// The child-process runner's calls, the same on every system; the child
// itself is started by run_tool_posix.cpp or run_tool_windows.cpp.
#include "tests/support/run_tool.h"
#include "tests/support/run_tool_child.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

void run_tool_write_file(const std::string& path, const std::string& bytes)
{
    // Opening cuts an existing file to nothing first, so only the new bytes remain.
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string run_tool_read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<std::string> run_tool_wrapper_words(const char* variable)
{
    std::vector<std::string> words;
    const char* w = std::getenv(variable);
    std::istringstream s(w == nullptr ? "" : w);
    // Splits at white space alone: quotes have no effect and stay in the words.
    for (std::string word; s >> word;)
        words.push_back(word);
    return words;
}

tool_result run_tool(const std::string& path, const std::vector<std::string>& args, const std::string& input,
                     const tool_setup& setup)
{
    // The wrapper goes first and so becomes the program that is started. With "valgrind -q" the
    // child runs valgrind, which gets -q, the tool's path and then the tool's arguments.
    std::vector<std::string> argv = run_tool_wrapper_words();
    argv.push_back(path);
    argv.insert(argv.end(), args.begin(), args.end());
    return run_tool_child(argv, input, setup);
}

tool_result run_tool(const std::string& path, const std::vector<std::string>& args, const std::string& input,
                     tool_output output)
{
    tool_setup setup;
    setup.output = output;
    return run_tool(path, args, input, setup);
}

bool tool_wrapped()
{
    // Goes by the words, not by the variable, so one that is set but blank counts as no wrapper.
    return !run_tool_wrapper_words().empty();
}
