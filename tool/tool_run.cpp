// SPDX-License-Identifier: MIT
// Start-up, run and failure report of both programs.
#include "tool/tool.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <new>

#include <unistd.h>

#include "imageio/descriptor_io.h"
#include "tool/tool_system.h"

namespace {

const char* tool_name = "";

// Static: the input buffer is too large for the stack, and needs no heap.
ppm_input standard_input{0};
ppm_output standard_output{1};

// The image's header once it is read, for the out-of-memory message.
bool have_header = false;
image_header header;

// The warnings kept by tool_warnf.
char warnings[2][320];
int warning_count = 0;

void write_warnings() noexcept
{
    for (int i = 0; i < warning_count; ++i)
        tool_reportf("warning: %s", warnings[i]);
    luma::ppm_header_warnings(standard_input.lines, [](const char* text) { tool_reportf("warning: %s", text); });
}

// "out of memory", naming the image once its header is known. Allocates
// nothing: it also serves when not even an exception can be had.
void report_out_of_memory() noexcept
{
    char text[128] = "out of memory";
    if (have_header)
        ppm_out_of_memory_text(header.width, header.height, text, sizeof text);
    tool_report(text);
}

// Standard output is the very file that standard input reads: its bytes
// would be written over bytes still to be read (lumamerge's listing is a
// second read of the input; blocks are read by offset).
bool output_is_the_input() noexcept
{
    return same_regular_file(standard_input.fd, standard_output.fd);
}

void convert(const stream_stage& stage, unsigned asked, bool explicit_setting)
{
    header = ppm_read_header(standard_input);
    have_header = true;
    // Nothing is written before the whole raster is known to be there.
    const ppm_raster_source src = ppm_open_raster(standard_input, header.width, header.height);
    write_warnings();
    const stream_plan plan = stream_plan_for(stage, static_cast<std::size_t>(header.width),
                                             static_cast<std::size_t>(header.height), ppm_lends_blocks(standard_output));
    stream_run(src, standard_output, stage, plan,
               stream_workers_for(asked, plan.image_blocks + plan.listing_blocks, explicit_setting, plan.lend));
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
    system_start();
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
        const ssize_t w = write_once(2, p, size);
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

void tool_warnf(const char* format, ...) noexcept
{
    if (warning_count == static_cast<int>(std::size(warnings)))
        return;
    std::va_list args;
    va_start(args, format);
    if (std::vsnprintf(warnings[warning_count], sizeof warnings[0], format, args) >= 0)
        ++warning_count;
    va_end(args);
}

int tool_run(const char* terminal_message, const stream_stage& stage) noexcept
{
    const char* setting = std::getenv("LUMA_THREADS");
    const unsigned asked = stream_workers_asked(setting);
    if (asked == 0) {
        tool_reportf("LUMA_THREADS=%s is not a whole number from 1 to %u", setting, stream_workers_max);
        return 1;
    }
    if (is_terminal(standard_input.fd)) {
        tool_report(terminal_message);
        return 1;
    }
    if (output_is_the_input()) {
        tool_report("standard output is the input file itself; write the output to another file");
        return 1;
    }
    try {
        convert(stage, asked, setting != nullptr && *setting != '\0');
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
