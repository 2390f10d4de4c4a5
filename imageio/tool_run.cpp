// SPDX-License-Identifier: MIT
// Start-up, run and failure report of both programs.
#include "imageio/tool.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include <unistd.h>

namespace {

const char* tool_name = "";

// Static: the input buffer is too large for the stack, and needs no heap.
ppm_input standard_input{0};
ppm_output standard_output{1};

// "out of memory", naming the image once its header is known. Allocates
// nothing: it also serves when not even an exception can be had.
void report_out_of_memory() noexcept
{
    char text[128] = "out of memory";
    if (standard_input.have_header)
        ppm_out_of_memory_text(standard_input.header.width, standard_input.header.height, text, sizeof text);
    tool_report(text);
}

// Reached when an exception cannot be allocated: the C++ runtime then
// terminates without one. Anything else that ends here is a bug, and aborts.
[[noreturn]] void on_terminate() noexcept
{
    if (!std::current_exception()) {
        report_out_of_memory();
        _exit(1);
    }
    std::abort();
}

}  // namespace

void tool_start(const char* name) noexcept
{
    tool_name = name;
    signal(SIGXFSZ, SIG_IGN);
    std::set_terminate(on_terminate);
}

void tool_report(const char* message) noexcept
{
    char line[512];
    const int n = std::snprintf(line, sizeof line, "%s: %s\n", tool_name, message);
    if (n <= 0)
        return;
    std::size_t size = static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n) : sizeof line - 1;
    line[size - 1] = '\n';  // a message cut to fit still ends its line
    // Standard error is the last place left to report to: nothing to do if
    // this fails too.
    for (const char* p = line; size != 0;) {
        const ssize_t w = write(2, p, size);
        if (w <= 0)
            return;
        p += w;
        size -= static_cast<std::size_t>(w);
    }
}

void tool_reportf(const char* format, ...) noexcept
{
    static char text[400];
    std::va_list args;
    va_start(args, format);
    if (std::vsnprintf(text, sizeof text, format, args) < 0)
        text[0] = '\0';
    va_end(args);
    tool_report(text);
}

int tool_run(const char* terminal_message, void (*pipeline)(ppm_input&, ppm_output&, int), int arg) noexcept
{
    if (isatty(standard_input.fd)) {
        tool_report(terminal_message);
        return 1;
    }
    try {
        pipeline(standard_input, standard_output, arg);
        return 0;
    } catch (const std::bad_alloc&) {
        report_out_of_memory();
    } catch (const std::exception& e) {
        tool_report(e.what());
    } catch (...) {
        tool_report("unexpected failure");
    }
    return 1;
}
