// SPDX-License-Identifier: MIT
// Inputs whose reads return packets (a pipe written in packet mode, a
// sequenced-packet or datagram socket): a read shorter than the packet drops
// the rest of it, so such an input is read a whole packet at a time.
//
// Where the system lacks what tells such an input (LUMA_HAVE_PACKET_INPUT
// 0), every input is taken for a stream.
#include <cerrno>
#include <cstring>

#include "imageio/descriptor_io.h"
#include "imageio/ppm_input_internal.h"
#include "luma_config.h"

#if LUMA_HAVE_PACKET_INPUT
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

ssize_t tee_some(int from, int to, std::size_t count)
{
    return retry_input(from, [&] { return tee(from, to, count, 0); });
}

// The read end of a pipe does not show whether its writer writes packets.
// A copy of what the pipe holds (tee(2) takes nothing from it) does: its
// buffers keep their kind, so a read of the copy stops where a read of the
// pipe would, and drops what a read of the pipe would drop. `scratch` holds
// at least 64 KiB. The pipe must hold at least two bytes to tell.
bool pipe_takes_packets(int fd, std::uint8_t* scratch)
{
    constexpr std::size_t most = std::size_t{64} << 10;
    int copy[2];
    if (pipe2(copy, O_CLOEXEC) != 0)
        return false;
    fcntl(copy[0], F_SETFL, fcntl(copy[0], F_GETFL) | O_NONBLOCK);
    bool packets = false;
    const ssize_t held = tee_some(fd, copy[1], most);
    if (held > 1) {
        // A read as large as the copy takes it all, unless it ends at a packet.
        const ssize_t first = read(copy[0], scratch, most);
        if (first >= 0 && first < held) {
            packets = true;
        } else if (first == held) {
            // One buffer: it is a packet when a read of one byte of it
            // leaves nothing of it behind.
            const ssize_t again = tee_some(fd, copy[1], most);
            const bool one = again > 1 && read(copy[0], scratch, 1) == 1;
            packets = one && read(copy[0], scratch, most) != again - 1;
        }
    }
    close(copy[0]);
    close(copy[1]);
    return packets;
}

}  // namespace

packet_input input_packets(int fd, std::uint8_t* scratch)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return packet_input::none;
    if (S_ISSOCK(st.st_mode)) {
        int type = 0;
        socklen_t size = sizeof type;
        const bool packets = getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0
                             && (type == SOCK_SEQPACKET || type == SOCK_DGRAM);
        return packets ? packet_input::socket : packet_input::none;
    }
    return S_ISFIFO(st.st_mode) && pipe_takes_packets(fd, scratch) ? packet_input::pipe : packet_input::none;
}

std::size_t input_read_packet(const ppm_input& in, std::uint8_t* buffer, std::size_t size)
{
    // From a socket, the whole packet's length even where it is cut.
    const ssize_t n = retry_input(in.fd, [&] {
        return in.packets == packet_input::socket ? recv(in.fd, buffer, size, MSG_TRUNC) : read(in.fd, buffer, size);
    });
    if (n < 0)
        throw ppm_error("cannot read input: %s", std::strerror(errno));
    if (static_cast<std::size_t>(n) > size)
        throw ppm_error("input packet of %zd bytes is too long: one holding header bytes may have at most %zu", n, size);
    return static_cast<std::size_t>(n);
}

std::size_t input_next_packet(const ppm_input& in)
{
    if (in.packets == packet_input::socket) {
        // The length of the whole packet, however little is asked for; on a
        // failure the read that follows meets it.
        char byte;
        const ssize_t n = retry_input(in.fd, [&] { return recv(in.fd, &byte, 1, MSG_PEEK | MSG_TRUNC); });
        return n >= 0 ? static_cast<std::size_t>(n) : 0;
    }
    // A pipe's packet is one buffer, never more than a page.
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

#else

packet_input input_packets(int, std::uint8_t*)
{
    return packet_input::none;
}

// Never called: no input is a packet input here.
std::size_t input_read_packet(const ppm_input& in, std::uint8_t* buffer, std::size_t size)
{
    const ssize_t n = read_some(in.fd, buffer, size, -1);
    if (n < 0)
        throw ppm_error("cannot read input: %s", std::strerror(errno));
    return static_cast<std::size_t>(n);
}

std::size_t input_next_packet(const ppm_input&)
{
    return 1;
}

#endif
