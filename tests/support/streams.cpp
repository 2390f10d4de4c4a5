// SPDX-License-Identifier: MIT
// Memory files and fed pipes for the reader and writer tests.
#include "tests/support/streams.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace {

int memory_file()
{
    const int fd = memfd_create("luma-test", MFD_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("memfd_create failed");
    return fd;
}

void put_all(int fd, const char* p, std::size_t n)
{
    while (n != 0) {
        const ssize_t w = write(fd, p, n);
        if (w <= 0)
            return;  // the reader left early: what it took is what counts
        // A write may take fewer bytes than asked: with 10 left and 4 taken, the next pass starts
        // at the fifth byte with 6 to go.
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

// A negative offset reads from the descriptor's own position, which a pipe needs; otherwise pread
// leaves that position alone. A read error ends the string just as end of file does.
std::string drain(int fd, off_t offset)
{
    std::string s;
    char buf[65536];
    for (;;) {
        const ssize_t n = offset >= 0 ? pread(fd, buf, sizeof buf, offset) : read(fd, buf, sizeof buf);
        if (n <= 0)
            return s;
        s.append(buf, static_cast<std::size_t>(n));
        if (offset >= 0)
            offset += n;
    }
}

}  // namespace

byte_source::byte_source(const std::string& bytes, source_kind kind)
{
    if (kind == source_kind::file) {
        fd_ = memory_file();
        put_all(fd_, bytes.data(), bytes.size());
        lseek(fd_, 0, SEEK_SET);
        return;
    }
    // A reader that refuses its input early closes the pipe on the feeder,
    // whose write must then fail, not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    fd_ = p[0];
    feed_ = p[1];
    feeder_ = std::thread([this, bytes] {
        put_all(feed_, bytes.data(), bytes.size());
        close(feed_);
    });
}

byte_source::~byte_source()
{
    // Closing the read end first lets a feeder blocked on a full pipe finish.
    close(fd_);
    if (feeder_.joinable())
        feeder_.join();
}

std::string byte_source::rest()
{
    return drain(fd_, -1);
}

std::unique_ptr<ppm_input> input_of(int fd)
{
    auto in = std::make_unique<ppm_input>();
    in->fd = fd;
    return in;
}

std::string output_of(const std::function<void(ppm_output&)>& write)
{
    const int fd = memory_file();
    // The duplicate can be closed while fd keeps the memory file alive for reading back.
    ppm_output out{dup(fd)};
    write(out);
    if (fcntl(out.fd, F_GETFD) != -1)
        ppm_close_output(out);
    // Both descriptors share one offset, now past the written bytes, so reading starts explicitly
    // at 0.
    const std::string bytes = drain(fd, 0);
    close(fd);
    return bytes;
}
