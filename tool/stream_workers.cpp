// SPDX-License-Identifier: MIT
// How many workers a run takes.
#include "tool/stream.h"

#include "luma_config.h"

#if LUMA_HAVE_SCHED_AFFINITY
#include <sched.h>
#elif defined(_WIN32)
#include <bitset>

#include <windows.h>
#else
#include <thread>
#endif

#include <algorithm>

namespace {

// The CPUs this process may run on: `taskset` and cgroup cpusets narrow the
// mask, and the machine's count alone would overcommit them. Windows has the
// process's affinity mask (of its processor group); elsewhere the count of
// CPUs online.
unsigned cpus_allowed() noexcept
{
#if LUMA_HAVE_SCHED_AFFINITY
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    const int n = CPU_COUNT(&set);
    return n > 0 ? static_cast<unsigned>(n) : 1;
#elif defined(_WIN32)
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0)
        return 1;
    return static_cast<unsigned>(std::bitset<sizeof process * 8>(process).count());
#else
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
#endif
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
