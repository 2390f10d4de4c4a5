// SPDX-License-Identifier: MIT
// How many workers a run takes.
#include "tool/stream.h"

#include <sched.h>

#include <algorithm>

namespace {

// The CPUs this process may run on: `taskset` and cgroup cpusets narrow the
// mask, and the machine's count alone would overcommit them.
unsigned cpus_allowed() noexcept
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    const int n = CPU_COUNT(&set);
    return n > 0 ? static_cast<unsigned>(n) : 1;
}

}  // namespace

unsigned stream_workers_asked(const char* setting) noexcept
{
    if (setting == nullptr || *setting == '\0') {
        const unsigned cpus = cpus_allowed();
        return cpus < stream_workers_max ? cpus : stream_workers_max;
    }
    // Digits only: no sign, no space, no suffix.
    unsigned n = 0;
    for (const char* p = setting; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        n = n * 10 + static_cast<unsigned>(*p - '0');
        if (n > stream_workers_max)
            return 0;
    }
    return n;
}

unsigned stream_workers_for(unsigned asked, std::size_t blocks, bool explicit_setting, bool lend) noexcept
{
    // Starting a thread costs about as much as converting a block; an image
    // of a few blocks is done sooner on one.
    std::size_t most = explicit_setting ? blocks : blocks < 4 ? 1 : blocks / 2;
    if (!explicit_setting)
        most = std::min<std::size_t>(most, lend ? stream_workers_lending : stream_workers_copying);
    if (most > asked)
        most = asked;
    return most == 0 ? 1 : static_cast<unsigned>(most);
}
