// SPDX-License-Identifier: MIT
// What both programs do with their command line besides converting: answer
// --help and --version, and refuse a file named where standard input is read.
#include "tool/tool.h"

#include <exception>

#include <sys/stat.h>

int tool_print(const char* text, std::size_t bytes) noexcept
{
    ppm_output out{1};
    try {
        ppm_write(out, text, bytes);
        ppm_close_output(out);
    } catch (const std::exception& e) {
        tool_report(e.what());
        return 1;
    }
    return 0;
}

bool tool_refuse_paths(char** args, int count, const char* usage_line) noexcept
{
    for (int i = 0; i < count; ++i)
        if (struct stat st; stat(args[i], &st) == 0) {
            tool_reportf("%s is not an option; %s", args[i], usage_line);
            return true;
        }
    return false;
}
