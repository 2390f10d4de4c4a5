// SPDX-License-Identifier: MIT
// Child-process runner for whole-program tests on POSIX systems: fork and
// exec, with the child's standard streams set to every kind of file that
// run_tool.h names.
#include "tests/support/run_tool.h"
#include "tests/support/run_tool_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

std::string run_tool_temp_path(const char* tag)
{
    std::string pattern = "/tmp/luma-test-" + std::string(tag) + "-XXXXXX";
    // mkstemp fills in the X's in place and creates the file, which reserves the name. Only the
    // name is kept; removing the file is left to the caller.
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    close(fd);
    return pattern;
}

namespace {

// Runs in the child after the fork. A failure leaves through _exit, so that buffers and exit
// handlers copied from the test process are not run a second time. Status 125 marks a failed
// setup, apart from 127 for a failed exec.
void redirect(const std::string& path, int target, int flags)
{
    const int fd = open(path.c_str(), flags, 0600);
    if (fd < 0 || dup2(fd, target) < 0)
        _exit(125);
    close(fd);
}

void move_to(int fd, int target)
{
    // The pipe and socket ends are close-on-exec, but a dup2 copy is not, so the standard stream
    // is what survives execvp.
    if (dup2(fd, target) < 0)
        _exit(125);
    close(fd);
}

double now_seconds()
{
    // The steady clock does not jump when the system time is set, so deadlines hold.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void set_limit(int resource, std::size_t bytes)
{
    if (bytes == 0)
        return;
    // Sets the soft and the hard limit alike, so an unprivileged child cannot raise it again.
    const rlimit r{bytes, bytes};
    setrlimit(resource, &r);
}

void set_nonblocking(int fd)
{
    // The old flags are read and kept, because F_SETFL replaces them: setting O_NONBLOCK alone
    // would drop O_DIRECT from a packet pipe.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// In the child: standard streams, signals, limits and environment, then exec.
[[noreturn]] void start_child(std::vector<char*>& argv, const tool_setup& setup, const std::string& in,
                              const std::string& out, const std::string& err, int in_pipe, int out_pipe, int terminal,
                              int error_terminal)
{
    switch (setup.input) {
    case tool_input::file:
        redirect(setup.input_file.empty() ? in : setup.input_file, 0, O_RDONLY);
        break;
    case tool_input::pipe:
    case tool_input::socket:
    case tool_input::packet_pipe:
    case tool_input::packet_socket:
        move_to(in_pipe, 0);
        break;
    case tool_input::dev_null:
        redirect("/dev/null", 0, O_RDONLY);
        break;
    case tool_input::fifo:
        redirect(in, 0, O_RDONLY);  // waits for the test to open it for writing
        break;
    case tool_input::terminal:
        move_to(terminal, 0);
        break;
    case tool_input::directory:
        redirect("/", 0, O_RDONLY | O_DIRECTORY);
        break;
    case tool_input::closed:
        // The files opened below may get the free descriptor 0, but redirect closes it again after
        // copying it to its target, so standard input is still closed at the exec.
        close(0);
        break;
    }
    if (error_terminal >= 0)
        move_to(error_terminal, 2);
    else
        redirect(err, 2, O_WRONLY | O_TRUNC);
    switch (setup.output) {
    case tool_output::capture:
        // No O_CREAT is needed, since run_tool_child made this file before the fork.
        redirect(out, 1, O_WRONLY | O_TRUNC);
        break;
    case tool_output::dev_null:
        redirect("/dev/null", 1, O_WRONLY);
        break;
    case tool_output::dev_full:
        redirect("/dev/full", 1, O_WRONLY);
        break;
    case tool_output::closed:
        close(1);
        break;
    case tool_output::input_file:
        redirect(setup.input_file.empty() ? in : setup.input_file, 1, O_RDWR);
        break;
    case tool_output::pipe:
    case tool_output::socket:
    case tool_output::pipe_closed_early:
    case tool_output::pipe_closed_early_sigpipe_ignored:
        move_to(out_pipe, 1);
        break;
    }
    // The test runner may itself ignore some of these; the child starts from
    // the defaults unless asked otherwise.
    signal(SIGPIPE, setup.output == tool_output::pipe_closed_early_sigpipe_ignored ? SIG_IGN : SIG_DFL);
    // An ignored signal stays ignored over exec, unlike one with a handler, so it must be reset
    // here. That matters for SIGPIPE above, which run_tool_child ignores in the test process.
    signal(SIGXFSZ, SIG_DFL);
    signal(SIGBUS, SIG_DFL);
    // Limits come after the redirections and last over exec, so they bind whatever argv starts.
    set_limit(RLIMIT_AS, setup.address_space);
    set_limit(RLIMIT_DATA, setup.data);
    set_limit(RLIMIT_FSIZE, setup.file_size);
    if (setup.huge_pages_off && prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0)
        _exit(125);
    if (!setup.threads.empty())
        setenv("LUMA_THREADS", setup.threads.c_str(), 1);
    if (!setup.faults.empty()) {
        // Set after the fork, so the test's own environment does not change. The dynamic loader
        // reads LD_PRELOAD at the exec.
        setenv("LD_PRELOAD", LUMA_FAULT_SHIM, 1);
        setenv("LUMA_FAULTS", setup.faults.c_str(), 1);
        // The sanitizers' runtime wants to come first; the shim only wraps
        // system calls, which it passes on to whatever follows it.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(asan == nullptr ? "" : asan) + ":verify_asan_link_order=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
    }
    execvp(argv[0], argv.data());  // a wrapper is looked up on PATH
    // Reached only when execvp fails; 127 is also what a shell returns for a command it cannot
    // find.
    _exit(127);
}

}  // namespace

tool_result run_tool_child(const std::vector<std::string>& args, const std::string& input, const tool_setup& setup)
{
    // A child that leaves before reading all its input must not kill the
    // test with SIGPIPE; the child itself starts from the default.
    signal(SIGPIPE, SIG_IGN);
    // All three files are made for each run, even where the setup does not use them, which lets
    // the end of the function read and remove them by name without more cases.
    const std::string in = run_tool_temp_path("in");
    const std::string out = run_tool_temp_path("out");
    const std::string err = run_tool_temp_path("err");
    if (setup.input == tool_input::file && setup.input_file.empty())
        run_tool_write_file(in, input);
    // mkfifo fails on a name that exists, so the temporary file has to go first.
    if (setup.input == tool_input::fifo && (std::remove(in.c_str()) != 0 || mkfifo(in.c_str(), 0600) != 0))
        throw std::runtime_error("mkfifo failed");
    // A pipe is fed from the file in pieces, never from memory as a whole.
    const int source = setup.input_file.empty() ? -1 : open(setup.input_file.c_str(), O_RDONLY | O_CLOEXEC);
    std::string piece;
    // A reference, so the loop below sees each refill of piece through the same name. Without an
    // input file it refers to the caller's string and nothing is copied.
    const std::string& feed_bytes = source >= 0 ? piece : input;

    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay unchanged until the child has
    // called exec.
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // Each pipe: [0] the child's end, [1] the test's end.
    int in_pipe[2] = {-1, -1};
    int out_pipe[2] = {-1, -1};
    if (setup.input == tool_input::pipe || setup.input == tool_input::packet_pipe) {
        int p[2];
        // Close-on-exec keeps the test's end out of the started program. If the child held the
        // writing end of its own input, it would never see the end of that input.
        if (pipe2(p, O_CLOEXEC | (setup.input == tool_input::packet_pipe ? O_DIRECT : 0)) != 0)
            throw std::runtime_error("pipe failed");
        in_pipe[0] = p[0];
        in_pipe[1] = p[1];
    }
    if (setup.input == tool_input::socket || setup.input == tool_input::packet_socket) {
        int p[2];
        // A sequenced-packet socket keeps the bounds between writes, which a stream socket does
        // not.
        const int type = setup.input == tool_input::socket ? SOCK_STREAM : SOCK_SEQPACKET;
        if (socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, p) != 0)
            throw std::runtime_error("socketpair failed");
        in_pipe[0] = p[0];
        in_pipe[1] = p[1];
    }
    const bool piped_out = setup.output == tool_output::pipe || setup.output == tool_output::socket
                           || setup.output == tool_output::pipe_closed_early
                           || setup.output == tool_output::pipe_closed_early_sigpipe_ignored;
    if (setup.output == tool_output::socket) {
        int p[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, p) != 0)
            throw std::runtime_error("socketpair failed");
        out_pipe[0] = p[0];
        out_pipe[1] = p[1];
    } else if (piped_out) {
        int p[2];
        if (pipe2(p, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        // pipe2 puts the reading end first, so the two are swapped here: for output the child
        // writes and the test reads.
        out_pipe[0] = p[1];
        out_pipe[1] = p[0];
    }
    if (setup.pipe_size != 0) {
        // The size belongs to the pipe, not to one end, so setting it through the child's end is
        // enough.
        if (setup.input == tool_input::pipe)
            fcntl(in_pipe[0], F_SETPIPE_SZ, setup.pipe_size);
        if (piped_out)
            fcntl(out_pipe[0], F_SETPIPE_SZ, setup.pipe_size);
    }
    if (setup.nonblocking) {
        // The flag belongs to the open file description, which fork and dup2 share, so it still
        // holds once the child has moved this end to a standard stream.
        if (in_pipe[0] >= 0)
            set_nonblocking(in_pipe[0]);
        if (out_pipe[0] >= 0)
            set_nonblocking(out_pipe[0]);
    }
    int terminal = -1;
    if (setup.input == tool_input::terminal) {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            throw std::runtime_error("no pseudo-terminal");
        terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
        if (terminal < 0)
            throw std::runtime_error("cannot open the pseudo-terminal");
        in_pipe[1] = master;  // kept open while the child runs, never written
    }

    // The test keeps the terminal's other side open until it has read it, so
    // that what the child wrote stays there after it exits.
    int error_master = -1;
    int error_terminal = -1;
    if (setup.error_terminal) {
        error_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (error_master < 0 || grantpt(error_master) != 0 || unlockpt(error_master) != 0)
            throw std::runtime_error("no pseudo-terminal");
        // Keeps the test's side of the terminal out of the started program.
        fcntl(error_master, F_SETFD, FD_CLOEXEC);
        error_terminal = open(ptsname(error_master), O_RDWR | O_NOCTTY);
        termios raw{};
        if (error_terminal < 0 || tcgetattr(error_terminal, &raw) != 0)
            throw std::runtime_error("cannot open the pseudo-terminal");
        // Without raw mode the terminal would turn each newline into a carriage return and a
        // newline, and err would not match what the child wrote.
        cfmakeraw(&raw);
        tcsetattr(error_terminal, TCSANOW, &raw);
    }

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0)
        start_child(argv, setup, in, out, err, in_pipe[0], out_pipe[0], terminal, error_terminal);

    // The child opens the named pipe before it starts the tool; until then
    // opening it for writing fails with ENXIO instead of waiting, so that a
    // child that never opens it cannot hang the test.
    for (const double until = now_seconds() + setup.timeout_seconds; setup.input == tool_input::fifo && in_pipe[1] < 0;) {
        in_pipe[1] = open(in.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        // ENXIO means that no reader has opened the pipe yet, so the test tries again until the
        // time limit. After any other error the child is killed and also waited for, so that it
        // does not remain as a zombie.
        if (in_pipe[1] < 0 && (errno != ENXIO || now_seconds() > until)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            throw std::runtime_error("cannot open the named pipe");
        }
        if (in_pipe[1] < 0)
            usleep(1000);
    }
    // The test must drop its copies of the child's ends. With the output's writing end still open
    // here, reading would never reach the end; with the input's reading end open, a write after
    // the child has left would not fail.
    if (in_pipe[0] >= 0)
        close(in_pipe[0]);
    if (out_pipe[0] >= 0)
        close(out_pipe[0]);
    if (terminal >= 0)
        close(terminal);
    const bool fed_by_test = setup.input == tool_input::pipe || setup.input == tool_input::socket
                             || setup.input == tool_input::fifo || setup.input == tool_input::packet_pipe
                             || setup.input == tool_input::packet_socket;
    const bool socket_in = setup.input == tool_input::socket || setup.input == tool_input::packet_socket;
    std::size_t writes = 0;
    const int feed = fed_by_test ? in_pipe[1] : -1;
    const int take = out_pipe[1];
    // A blocking write of more than the pipe can take would stop the loop from reading output. A
    // child waiting for its output to be read would then wait for the test, and the test for the
    // child.
    if (feed >= 0)
        set_nonblocking(feed);

    const double start = now_seconds();
    const double deadline = start + setup.timeout_seconds;
    // Held back in a non-blocking run: the second half of the input, and
    // all reading of the output, until this time.
    const double pause_until = setup.nonblocking ? start + 0.05 : start;
    const std::size_t take_max = setup.output == tool_output::pipe || setup.output == tool_output::socket ? SIZE_MAX : 10;
    std::size_t fed = 0;
    std::string taken;
    int fd_feed = feed;
    int fd_take = take;
    int out_pipe_size = 0;
    int in_pipe_size = 0;
    int wstatus = 0;
    rusage usage{};
    bool timed_out = false;
    bool exited = false;
    // Goes on after the child has exited, until the output is closed too, as bytes may still lie
    // in the pipe.
    while (!exited || fd_take >= 0) {
        const double now = now_seconds();
        // Kills once and keeps looping, so that the child is still reaped below and its usage
        // collected.
        if (!timed_out && now > deadline) {
            kill(pid, SIGKILL);
            timed_out = true;
        }
        // Refills only when the last piece has been written in full. At the end of the file the
        // piece becomes empty and fed is 0, so the test for a finished input below holds and the
        // feed is closed.
        if (source >= 0 && fd_feed >= 0 && fed == piece.size()) {
            char buf[1 << 16];
            const ssize_t got = read(source, buf, sizeof buf);
            piece.assign(buf, got > 0 ? static_cast<std::size_t>(got) : 0);
            fed = 0;
        }
        // During the pause only half may go out: of 101 bytes, 50 now and 51 afterwards.
        const std::size_t feed_limit = now < pause_until ? feed_bytes.size() / 2 : feed_bytes.size();
        // Closing is what tells the child that its input has ended. An empty input is closed on
        // the first pass.
        if (fd_feed >= 0 && fed == feed_bytes.size()) {
            close(fd_feed);
            fd_feed = -1;
        }
        pollfd p[2];
        int n = 0;
        if (fd_feed >= 0 && fed < feed_limit)
            p[n++] = {fd_feed, POLLOUT, 0};
        if (fd_take >= 0 && now >= pause_until)
            p[n++] = {fd_take, POLLIN, 0};
        // The wait of 2 ms also paces the loop when n is 0, so the deadline and the child's exit
        // are checked regularly without spinning.
        poll(p, static_cast<nfds_t>(n), 2);
        for (int i = 0; i < n; ++i) {
            if (p[i].revents == 0)
                continue;
            if (p[i].fd == fd_feed) {
                std::size_t count = feed_limit - fed;
                // With packets {3, 5} and 20 bytes, full writes are of 3, 5, 5, 5 and 2 bytes.
                if (!setup.packets.empty())
                    count = std::min(count, setup.packets[std::min(writes, setup.packets.size() - 1)]);
                const ssize_t w = write(fd_feed, feed_bytes.data() + fed, count);
                if (w > 0) {
                    fed += static_cast<std::size_t>(w);
                    // Counts only writes that took bytes, so one refused with EAGAIN is tried
                    // again at the same packet size.
                    ++writes;
                    if (!socket_in)
                        in_pipe_size = std::max(in_pipe_size, fcntl(fd_feed, F_GETPIPE_SZ));
                } else if (w < 0 && errno != EAGAIN) {
                    close(fd_feed);  // the child left without reading all
                    fd_feed = -1;
                }
            } else {
                char buf[65536];
                // Never asks for more than is still wanted: with a limit of 10 and 4 bytes taken,
                // at most 6.
                const ssize_t r = read(fd_take, buf, std::min(sizeof buf, take_max - taken.size()));
                if (r > 0) {
                    taken.append(buf, static_cast<std::size_t>(r));
                    if (setup.output != tool_output::socket)
                        out_pipe_size = std::max(out_pipe_size, fcntl(fd_take, F_GETPIPE_SZ));
                }
                // Ends at the end of the output, on an error, or once the limit is reached. In the
                // last case the close makes the child's later writes meet a broken pipe.
                if (r <= 0 || taken.size() >= take_max) {
                    close(fd_take);
                    fd_take = -1;
                }
            }
        }
        if (!exited) {
            // WNOHANG returns 0 while the child runs, so the loop can go on serving both streams.
            // The usage from wait4 is that of this child, whereas RUSAGE_CHILDREN would give the
            // largest peak of all children waited for so far.
            const pid_t done = wait4(pid, &wstatus, WNOHANG, &usage);
            if (done < 0)
                throw std::runtime_error("wait4 failed");
            exited = done == pid;
        }
        // A process that the killed child had started may still hold the output open, so its end
        // might never come; what has been taken so far is the result.
        if (exited && timed_out && fd_take >= 0) {
            close(fd_take);
            fd_take = -1;
        }
    }
    if (fd_feed >= 0)
        close(fd_feed);
    if (source >= 0)
        close(source);
    if (setup.input == tool_input::terminal)
        close(in_pipe[1]);
    std::string error_bytes;
    if (error_master >= 0) {
        // The test itself still holds the child's side open, so a blocking read would wait for
        // more once the terminal is empty. Non-blocking, it fails then and ends the loop.
        set_nonblocking(error_master);
        char buf[4096];
        for (ssize_t got; (got = read(error_master, buf, sizeof buf)) > 0;)
            error_bytes.append(buf, static_cast<std::size_t>(got));
        close(error_terminal);
        close(error_master);
    }
    // For an output that is neither captured nor piped, such as /dev/null, this is the untouched
    // temporary file, and so out is empty.
    const std::string& written = setup.output != tool_output::input_file ? out
                                 : setup.input_file.empty()              ? in
                                                                         : setup.input_file;
    // The values follow the order of the members of tool_result. A child killed at the time limit
    // by SIGKILL, signal 9, gets status 128 + 9 = 137.
    tool_result r{piped_out ? taken : run_tool_read_file(written), error_master >= 0 ? error_bytes : run_tool_read_file(err),
                  WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus), usage.ru_maxrss, timed_out,
                  out_pipe_size, in_pipe_size};
    // Only after the results have been read. A file named by setup.input_file belongs to the
    // caller and stays.
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

tool_result run_shell(const std::string& command, const std::string& input, tool_input from,
                      const std::vector<std::size_t>& packets)
{
    std::vector<std::string> argv = run_tool_wrapper_words("LUMA_SHELL_WRAPPER");
    // The command is a single argument after -c, so the shell does all the splitting and quoting,
    // and the status returned is the shell's.
    argv.insert(argv.end(), {"/bin/sh", "-c", command});
    tool_setup setup;
    setup.input = from;
    setup.packets = packets;
    return run_tool_child(argv, input, setup);
}
