// Child-process runner for whole-program tests.
#include "tests/support/run_tool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::string temp_path(const char* tag)
{
    std::string pattern = "/tmp/luma-test-" + std::string(tag) + "-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    close(fd);
    return pattern;
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void redirect(const std::string& path, int target, int flags)
{
    const int fd = open(path.c_str(), flags, 0600);
    if (fd < 0 || dup2(fd, target) < 0)
        _exit(125);
    close(fd);
}

double now_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Takes up to `want` bytes from `fd`, then closes it; gives up at `deadline`.
std::string read_then_close(int fd, std::size_t want, double deadline)
{
    std::string got;
    char buf[64];
    while (got.size() < want) {
        const double left = deadline - now_seconds();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0)
            break;
        const ssize_t n = read(fd, buf, std::min(sizeof buf, want - got.size()));
        if (n <= 0)
            break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return got;
}

std::vector<std::string> wrapper_words(const char* variable = "LUMA_TOOL_WRAPPER")
{
    std::vector<std::string> words;
    const char* w = std::getenv(variable);
    std::istringstream s(w == nullptr ? "" : w);
    for (std::string word; s >> word;)
        words.push_back(word);
    return words;
}

tool_result run_child(const std::vector<std::string>& argv, const std::string& input, tool_output output,
                      const tool_limits& limits)
{
    const std::string in = temp_path("in");
    const std::string out = temp_path("out");
    const std::string err = temp_path("err");
    write_file(in, input);

    std::vector<char*> cargv;
    for (const std::string& a : argv)
        cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);

    const bool piped = output == tool_output::pipe_closed_early || output == tool_output::pipe_closed_early_sigpipe_ignored;
    int pipe_fds[2] = {-1, -1};
    if (piped && pipe(pipe_fds) != 0)
        throw std::runtime_error("pipe failed");

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        redirect(in, 0, O_RDONLY);
        redirect(err, 2, O_WRONLY | O_TRUNC);
        // The test runner may itself ignore SIGPIPE; the child starts from
        // the default unless asked otherwise.
        signal(SIGPIPE, output == tool_output::pipe_closed_early_sigpipe_ignored ? SIG_IGN : SIG_DFL);
        switch (output) {
        case tool_output::capture:
            redirect(out, 1, O_WRONLY | O_TRUNC);
            break;
        case tool_output::dev_full:
            redirect("/dev/full", 1, O_WRONLY);
            break;
        case tool_output::closed:
            close(1);
            break;
        case tool_output::pipe_closed_early:
        case tool_output::pipe_closed_early_sigpipe_ignored:
            close(pipe_fds[0]);
            if (dup2(pipe_fds[1], 1) < 0)
                _exit(125);
            close(pipe_fds[1]);
            break;
        case tool_output::file_size_limited: {
            redirect(out, 1, O_WRONLY | O_TRUNC);
            signal(SIGXFSZ, SIG_IGN);
            const rlimit fsize{tool_file_size_limit, tool_file_size_limit};
            setrlimit(RLIMIT_FSIZE, &fsize);
            break;
        }
        }
        if (limits.address_space != 0) {
            const rlimit as{limits.address_space, limits.address_space};
            setrlimit(RLIMIT_AS, &as);
        }
        execvp(cargv[0], cargv.data());  // a wrapper is looked up on PATH
        _exit(127);
    }

    const double deadline = now_seconds() + limits.timeout_seconds;
    std::string taken;
    if (piped) {
        close(pipe_fds[1]);
        taken = read_then_close(pipe_fds[0], 10, deadline);
    }
    int wstatus = 0;
    rusage usage{};
    bool timed_out = false;
    for (;;) {
        const pid_t done = wait4(pid, &wstatus, WNOHANG, &usage);
        if (done == pid)
            break;
        if (done < 0)
            throw std::runtime_error("wait4 failed");
        if (!timed_out && now_seconds() > deadline) {
            kill(pid, SIGKILL);
            timed_out = true;
        }
        usleep(2000);
    }
    tool_result r{piped ? taken : read_file(out), read_file(err),
                  WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus), usage.ru_maxrss, timed_out};
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

}  // namespace

tool_result run_tool(const std::string& path, const std::vector<std::string>& args, const std::string& input,
                     tool_output output, const tool_limits& limits)
{
    std::vector<std::string> argv = wrapper_words();
    argv.push_back(path);
    argv.insert(argv.end(), args.begin(), args.end());
    return run_child(argv, input, output, limits);
}

bool tool_wrapped()
{
    return !wrapper_words().empty();
}

tool_result run_shell(const std::string& command, const std::string& input)
{
    std::vector<std::string> argv = wrapper_words("LUMA_SHELL_WRAPPER");
    argv.insert(argv.end(), {"/bin/sh", "-c", command});
    return run_child(argv, input, tool_output::capture, {});
}
