// SPDX-License-Identifier: MIT
// Child-process runner for whole-program tests on Windows: CreateProcess with
// the child's standard handles set to files, anonymous pipes, NUL or none.
// The terminal is a console. What Windows lacks (sockets and named pipes as POSIX has them,
// non-blocking pipes, resource limits, preloaded faults, a POSIX shell) is
// refused with an exception, which fails the test that asks for it.
#include "tests/support/run_tool.h"
#include "tests/support/run_tool_child.h"

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

std::string run_tool_temp_path(const char* tag)
{
    char dir[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof dir, dir);
    if (n == 0 || n > sizeof dir || GetTempFileNameA(dir, tag, 0, name) == 0)
        throw std::runtime_error("GetTempFileName failed");
    return name;
}

namespace {

// One argument as the C runtime's command-line parser reads it back:
// quoted, with the backslashes before a quote (or the closing quote) doubled.
void append_quoted(std::string& line, const std::string& arg)
{
    line += '"';
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, '\\');
    line += '"';
}

// A handle the child inherits, closed when the run ends.
struct handle {
    HANDLE h = nullptr;
    handle() = default;
    explicit handle(HANDLE v) : h(v == INVALID_HANDLE_VALUE ? nullptr : v) {}
    handle(const handle&) = delete;
    handle& operator=(const handle&) = delete;
    ~handle() { reset(); }
    void reset()
    {
        if (h != nullptr)
            CloseHandle(h);
        h = nullptr;
    }
};

HANDLE open_inherited(const std::string& path, DWORD access, DWORD disposition)
{
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    const HANDLE h = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                                 disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + path);
    return h;
}

// A pipe whose `child_end` ([0] read, [1] write) alone is inherited.
void make_pipe(handle& read_end, handle& write_end, int child_end, int size)
{
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE r = nullptr, w = nullptr;
    if (!CreatePipe(&r, &w, &sa, static_cast<DWORD>(size)))
        throw std::runtime_error("CreatePipe failed");
    read_end.h = r;
    write_end.h = w;
    SetHandleInformation(child_end == 0 ? w : r, HANDLE_FLAG_INHERIT, 0);
}

// This process's console input, inheritable; a process without a console
// (under a test runner) is given one first.
HANDLE console_input()
{
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE h = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        FreeConsole();
        if (!AllocConsole())
            throw std::runtime_error("no console to stand for a terminal");
        h = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                        OPEN_EXISTING, 0, nullptr);
    }
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open the console's input");
    return h;
}

}  // namespace

tool_result run_tool_child(const std::vector<std::string>& args, const std::string& input, const tool_setup& setup)
{
    if (setup.nonblocking || setup.address_space != 0 || setup.data != 0 || setup.file_size != 0
        || !setup.faults.empty() || setup.huge_pages_off)
        throw std::runtime_error("not on Windows: non-blocking pipes, resource limits, faults, huge pages");
    const std::string in = run_tool_temp_path("in");
    const std::string out = run_tool_temp_path("out");
    const std::string err = run_tool_temp_path("err");
    if (setup.input == tool_input::file && setup.input_file.empty())
        run_tool_write_file(in, input);

    handle child_in, child_out, child_err, feed, take;
    switch (setup.input) {
    case tool_input::file:
        child_in.h = open_inherited(setup.input_file.empty() ? in : setup.input_file, GENERIC_READ, OPEN_EXISTING);
        break;
    case tool_input::pipe:
        make_pipe(child_in, feed, 0, setup.pipe_size);
        break;
    case tool_input::dev_null:
        child_in.h = open_inherited("NUL", GENERIC_READ, OPEN_EXISTING);
        break;
    case tool_input::closed:
        break;
    case tool_input::terminal:
        // The terminal of Windows: a console's input, this process's, which
        // the child shares; a test run without one makes one.
        child_in.h = console_input();
        break;
    default:
        throw std::runtime_error("not on Windows: this kind of standard input");
    }
    child_err.h = open_inherited(err, GENERIC_WRITE, CREATE_ALWAYS);
    const bool piped_out = setup.output == tool_output::pipe || setup.output == tool_output::pipe_closed_early;
    switch (setup.output) {
    case tool_output::capture:
        child_out.h = open_inherited(out, GENERIC_WRITE, CREATE_ALWAYS);
        break;
    case tool_output::dev_null:
        child_out.h = open_inherited("NUL", GENERIC_WRITE, OPEN_EXISTING);
        break;
    case tool_output::closed:
        break;
    case tool_output::input_file:
        child_out.h = open_inherited(setup.input_file.empty() ? in : setup.input_file, GENERIC_READ | GENERIC_WRITE,
                                     OPEN_EXISTING);
        break;
    case tool_output::pipe:
    case tool_output::pipe_closed_early:
        make_pipe(take, child_out, 1, setup.pipe_size);
        break;
    default:
        throw std::runtime_error("not on Windows: this kind of standard output");
    }

    std::string line;
    for (const std::string& a : args) {
        if (!line.empty())
            line += ' ';
        append_quoted(line, a);
    }
    // The child's environment is this process's, with LUMA_THREADS as asked.
    const char* threads_before = std::getenv("LUMA_THREADS");
    const std::string threads_saved = threads_before == nullptr ? "" : threads_before;
    if (!setup.threads.empty())
        SetEnvironmentVariableA("LUMA_THREADS", setup.threads.c_str());

    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = child_in.h;
    si.hStdOutput = child_out.h;
    si.hStdError = child_err.h;
    PROCESS_INFORMATION pi{};
    // Under wine with several test programs at once, a start has been seen
    // to fail once in many; the tool has not run then, so it is tried again.
    BOOL started = FALSE;
    DWORD error = 0;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0)
            Sleep(100);
        started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
        error = started ? 0 : GetLastError();
    }
    if (!setup.threads.empty())
        SetEnvironmentVariableA("LUMA_THREADS", threads_before == nullptr ? nullptr : threads_saved.c_str());
    if (!started)
        throw std::runtime_error("CreateProcess failed (error " + std::to_string(error) + ") for " + line);
    CloseHandle(pi.hThread);
    child_in.reset();
    child_out.reset();
    child_err.reset();

    // The pipes are fed and drained on threads of their own while this one
    // waits for the child; a child that leaves early breaks the feeding.
    std::thread feeder;
    std::string from_file;
    if (feed.h != nullptr) {
        if (!setup.input_file.empty())
            from_file = run_tool_read_file(setup.input_file);
        const std::string& b = setup.input_file.empty() ? input : from_file;
        feeder = std::thread([&feed, &setup, &b] {
            std::size_t fed = 0, writes = 0;
            while (fed < b.size()) {
                std::size_t count = std::min<std::size_t>(b.size() - fed, 1 << 20);
                if (!setup.packets.empty())
                    count = std::min(count, setup.packets[std::min(writes, setup.packets.size() - 1)]);
                DWORD w = 0;
                if (!WriteFile(feed.h, b.data() + fed, static_cast<DWORD>(count), &w, nullptr))
                    break;
                fed += w;
                ++writes;
            }
            feed.reset();
        });
    }
    std::string taken;
    std::thread taker;
    if (take.h != nullptr) {
        const std::size_t take_max = setup.output == tool_output::pipe ? SIZE_MAX : 10;
        taker = std::thread([&take, &taken, take_max] {
            char buf[65536];
            while (taken.size() < take_max) {
                DWORD r = 0;
                const DWORD want = static_cast<DWORD>(std::min<std::size_t>(sizeof buf, take_max - taken.size()));
                if (!ReadFile(take.h, buf, want, &r, nullptr) || r == 0)
                    break;
                taken.append(buf, r);
            }
            take.reset();
        });
    }

    bool timed_out = false;
    if (WaitForSingleObject(pi.hProcess, static_cast<DWORD>(setup.timeout_seconds) * 1000) == WAIT_TIMEOUT) {
        TerminateProcess(pi.hProcess, 137);
        WaitForSingleObject(pi.hProcess, INFINITE);
        timed_out = true;
    }
    if (feeder.joinable())
        feeder.join();
    if (taker.joinable())
        taker.join();
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    long peak_kib = 0;
    if (GetProcessMemoryInfo(pi.hProcess, &memory, sizeof memory))
        peak_kib = static_cast<long>(memory.PeakWorkingSetSize / 1024);
    CloseHandle(pi.hProcess);

    const std::string& written = setup.output != tool_output::input_file ? out
                                 : setup.input_file.empty()              ? in
                                                                         : setup.input_file;
    tool_result r{piped_out ? taken : run_tool_read_file(written), run_tool_read_file(err), static_cast<int>(code), peak_kib, timed_out,
                  piped_out ? setup.pipe_size : 0, setup.input == tool_input::pipe ? setup.pipe_size : 0};
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

tool_result run_shell(const std::string&, const std::string&, tool_input, const std::vector<std::size_t>&)
{
    throw std::runtime_error("not on Windows: a POSIX shell");
}
