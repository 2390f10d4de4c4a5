// Child-process runner for whole-program tests.
#include "tests/support/run_tool.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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

tool_result run_child(const std::vector<std::string>& argv, const std::string& input, tool_output output)
{
    const std::string in = temp_path("in");
    const std::string out = temp_path("out");
    const std::string err = temp_path("err");
    write_file(in, input);

    std::vector<char*> cargv;
    for (const std::string& a : argv)
        cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        redirect(in, 0, O_RDONLY);
        redirect(err, 2, O_WRONLY | O_TRUNC);
        if (output == tool_output::capture)
            redirect(out, 1, O_WRONLY | O_TRUNC);
        else if (output == tool_output::dev_full)
            redirect("/dev/full", 1, O_WRONLY);
        else
            close(1);
        execv(cargv[0], cargv.data());
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    tool_result r{read_file(out), read_file(err),
                  WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus)};
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

}  // namespace

tool_result run_tool(const std::string& path, const std::vector<std::string>& args, const std::string& input,
                     tool_output output)
{
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_child(argv, input, output);
}

tool_result run_shell(const std::string& command, const std::string& input)
{
    return run_child({"/bin/sh", "-c", command}, input, tool_output::capture);
}
