// SPDX-License-Identifier: MIT
// What run_tool.cpp asks of the system's child runner (run_tool_posix.cpp
// or run_tool_windows.cpp), and the file helpers both use.
#pragma once

#include "tests/support/run_tool.h"

#include <string>
#include <vector>

// Runs `args` (the program first) as set up, feeding it `input`.
tool_result run_tool_child(const std::vector<std::string>& args, const std::string& input, const tool_setup& setup);

// A fresh, empty temporary file named after `tag`.
std::string run_tool_temp_path(const char* tag);

void run_tool_write_file(const std::string& path, const std::string& bytes);
std::string run_tool_read_file(const std::string& path);

// The words of the environment variable `variable` (a wrapper such as
// valgrind that every child is started under), split at white space.
std::vector<std::string> run_tool_wrapper_words(const char* variable = "LUMA_TOOL_WRAPPER");
