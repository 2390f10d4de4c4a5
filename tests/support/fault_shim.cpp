// SPDX-License-Identifier: MIT
// A library that the whole-program tests preload into a tool to make its
// system calls fail or fall short in ways a real file or pipe rarely does on
// cue. LUMA_FAULTS holds a comma-separated list of:
//   shrink_input=N     cut the file on standard input to N bytes after the
//                      first read that brings the bytes read past
//                      shrink_after (default 0: after the first read)
//   shrink_after=M
//   read_fail_after=N  reads of standard input fail (EIO) once N bytes came
//   read_short=N       a read of standard input returns at most N bytes
//   read_eintr         every other read of standard input fails with EINTR
// ("read" is read or pread alike)
//   write_fail_after=N writes to standard output fail (EIO) once N bytes went;
//                      a write after that failure is reported on stderr
//   write_short=N      a write (or vmsplice) to standard output takes at most N bytes
//   write_eintr        every other write (or vmsplice) fails with EINTR first
//   write_zero_after=N writes to standard output return 0 once N bytes went
//   vmsplice_refuse_after=N  vmsplice to standard output is refused (EINVAL,
//                      as where pages cannot be lent) once N bytes went
//   vmsplice_zero      vmsplice to standard output returns 0 (no progress and
//                      no reason), while write still works
//   vmsplice_eagain_once  the first vmsplice to standard output fails with
//                      EAGAIN, as into a full non-blocking pipe
//   vmsplice_forbid    vmsplice to standard output says so on stderr (once)
//                      and is refused (EINVAL), so the run writes instead
//   peak_report        at exit, says on stderr "fault shim: peak N kB", the
//                      program's own peak resident memory (VmHWM, which starts
//                      anew at exec: the test process it was forked from does
//                      not count, as it does in wait4's figure)
//   poll_eintr         every other poll fails with EINTR first
//   close_eio          closing standard output reports EIO
//   close_eintr        closing standard output reports EINTR (it is closed)
//   map_fail           anonymous mappings of 1 MiB or more fail (ENOMEM);
//                      the C library's own allocations are not affected
//   mremap_fail        every mremap fails (ENOMEM), as where the kernel
//                      cannot move the pages, and says so on stderr (once):
//                      "fault shim: mremap refused"
//   pipe_max=N         a pipe may not be made larger than N bytes (EPERM),
//                      as for a user beyond /proc/sys/fs/pipe-max-size
//   no_memory          every heap allocation fails from the process's start
//                      (malloc and its kin, and operator new, which the
//                      sanitizers' runtime takes over): the C++ runtime's
//                      reserve for exceptions is never had, so not even an
//                      exception can be allocated
//   new_fail           operator new fails (std::bad_alloc) from the start,
//                      while malloc still serves the exceptions; in a program
//                      with the C++ runtime linked in, whose operator new no
//                      preloaded one can replace, its calls of malloc fail
//   thread_fail        no thread can be started (pthread_create: EAGAIN)
// Reads may come from several threads at once: their counts are atomic.
// Writes to standard output come one at a time.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <pthread.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <type_traits>

namespace {

// operator new and new[] as the linker knows them: their size_t argument is
// unsigned long (m) with 64 bits, unsigned int (j) with 32.
constexpr const char* new_name = std::is_same_v<std::size_t, unsigned long> ? "_Znwm" : "_Znwj";
constexpr const char* new_array_name = std::is_same_v<std::size_t, unsigned long> ? "_Znam" : "_Znaj";

struct faults {
    long shrink_input = -1;
    long shrink_after = 0;
    long read_fail_after = -1;
    long read_short = 0;
    bool read_eintr = false;
    long write_fail_after = -1;
    long write_short = 0;
    bool write_eintr = false;
    bool close_eio = false;
    bool close_eintr = false;
    bool map_fail = false;
    long pipe_max = -1;
    long write_zero_after = -1;
    long vmsplice_refuse_after = -1;
    bool vmsplice_zero = false;
    bool vmsplice_eagain_once = false;
    bool mremap_fail = false;
    bool vmsplice_forbid = false;
    bool peak_report = false;
    bool poll_eintr = false;
    bool thread_fail = false;
    unsigned poll_calls = 0;
    // Running state.
    std::atomic<long> read_total{0};
    long write_total = 0;
    bool write_failed = false;
    std::atomic<unsigned> read_calls{0};
    unsigned write_calls = 0;
};

faults settings;

faults& config()
{
    return settings;
}

// Read once the C library is ready: the sanitizers' runtime calls into this
// library before the environment can be looked up.
__attribute__((constructor)) void read_faults()
{
    faults& f = settings;
    const char* list = std::getenv("LUMA_FAULTS");
    for (const char* p = list == nullptr ? "" : list; *p != '\0';) {
        const char* end = std::strchr(p, ',');
        const std::size_t n = end == nullptr ? std::strlen(p) : static_cast<std::size_t>(end - p);
        const char* eq = static_cast<const char*>(std::memchr(p, '=', n));
        const long value = eq == nullptr ? 0 : std::strtol(eq + 1, nullptr, 10);
        const std::size_t key = eq == nullptr ? n : static_cast<std::size_t>(eq - p);
        auto is = [&](const char* name) { return std::strlen(name) == key && std::strncmp(p, name, key) == 0; };
        if (is("shrink_input"))
            f.shrink_input = value;
        else if (is("shrink_after"))
            f.shrink_after = value;
        else if (is("read_fail_after"))
            f.read_fail_after = value;
        else if (is("read_short"))
            f.read_short = value;
        else if (is("read_eintr"))
            f.read_eintr = true;
        else if (is("write_fail_after"))
            f.write_fail_after = value;
        else if (is("write_short"))
            f.write_short = value;
        else if (is("write_eintr"))
            f.write_eintr = true;
        else if (is("close_eio"))
            f.close_eio = true;
        else if (is("close_eintr"))
            f.close_eintr = true;
        else if (is("write_zero_after"))
            f.write_zero_after = value;
        else if (is("vmsplice_refuse_after"))
            f.vmsplice_refuse_after = value;
        else if (is("vmsplice_zero"))
            f.vmsplice_zero = true;
        else if (is("vmsplice_eagain_once"))
            f.vmsplice_eagain_once = true;
        else if (is("mremap_fail"))
            f.mremap_fail = true;
        else if (is("vmsplice_forbid"))
            f.vmsplice_forbid = true;
        else if (is("peak_report"))
            f.peak_report = true;
        else if (is("poll_eintr"))
            f.poll_eintr = true;
        else if (is("map_fail"))
            f.map_fail = true;
        else if (is("pipe_max"))
            f.pipe_max = value;
        else if (is("thread_fail"))
            f.thread_fail = true;
        p += n;
        if (*p == ',')
            ++p;
    }
}

void say(const char* text);

__attribute__((destructor)) void report_peak()
{
    if (!settings.peak_report)
        return;
    char status[4096] = {};
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd < 0 ? -1 : pread(fd, status, sizeof status - 1, 0);
    if (fd >= 0)
        close(fd);
    const char* line = n > 0 ? std::strstr(status, "VmHWM:") : nullptr;
    char text[64] = "fault shim: no peak\n";
    if (line != nullptr)
        std::snprintf(text, sizeof text, "fault shim: peak %ld kB\n", std::strtol(line + 6, nullptr, 10));
    say(text);
}

// The definition of `name` that this library's stands in front of, looked up
// at the first call. The slot is constant-initialised, never a guarded
// static: ThreadSanitizer's runtime takes over the C++ runtime's guards, and
// calls this library's mmap while it starts, before those guards work.
template <typename F>
F next(std::atomic<F>& slot, const char* name)
{
    F f = slot.load(std::memory_order_acquire);
    if (f == nullptr) {
        f = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
        slot.store(f, std::memory_order_release);
    }
    return f;
}

// Where the program's own definition of the function `name` lies, from its
// symbol table; none (0, 0) where it has none, as where it takes operator
// new from the shared C++ runtime.
struct code_range {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

code_range program_function(const char* name)
{
    code_range found;
    const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return found;
    struct stat st;
    const bool sized = fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) >= sizeof(ElfW(Ehdr));
    void* const map = sized ? mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0)
                            : MAP_FAILED;
    close(fd);
    if (map == MAP_FAILED)
        return found;
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    const auto* file = static_cast<const unsigned char*>(map);
    const auto* elf = reinterpret_cast<const ElfW(Ehdr)*>(file);
    const auto* sections = reinterpret_cast<const ElfW(Shdr)*>(file + elf->e_shoff);
    const unsigned count = elf->e_shoff + elf->e_shnum * sizeof(ElfW(Shdr)) <= size ? elf->e_shnum : 0;
    // The load address of a position-independent program, from its entry point.
    const std::uintptr_t bias = getauxval(AT_ENTRY) - elf->e_entry;
    for (unsigned i = 0; i < count && found.end == 0; ++i) {
        if (sections[i].sh_type != SHT_SYMTAB)
            continue;
        const auto* symbols = reinterpret_cast<const ElfW(Sym)*>(file + sections[i].sh_offset);
        const char* names = reinterpret_cast<const char*>(file + sections[sections[i].sh_link].sh_offset);
        for (std::size_t k = 0; k < sections[i].sh_size / sizeof(ElfW(Sym)); ++k)
            if (symbols[k].st_shndx != SHN_UNDEF && ELF64_ST_TYPE(symbols[k].st_info) == STT_FUNC
                && std::strcmp(names + symbols[k].st_name, name) == 0) {
                found.begin = bias + symbols[k].st_value;
                found.end = found.begin + symbols[k].st_size;
                break;
            }
    }
    munmap(map, size);
    return found;
}

// The allocation faults. Allocation starts before any constructor runs, so
// this reads the environment itself, once the C library has set it up
// (until then the loader's allocations are left alone).
struct allocation_faults {
    bool known = false;
    bool no_memory = false;
    bool new_fail = false;
    code_range program_new;  // the program's own operator new, for new_fail
};

const allocation_faults& allocation()
{
    static allocation_faults a;
    if (!a.known && environ != nullptr) {
        a.known = true;
        const char* list = std::getenv("LUMA_FAULTS");
        for (const char* p = list == nullptr ? "" : list; *p != '\0';) {
            const std::size_t n = std::strcspn(p, ",");
            auto is = [&](const char* name) { return std::strlen(name) == n && std::strncmp(p, name, n) == 0; };
            a.no_memory = a.no_memory || is("no_memory");
            a.new_fail = a.new_fail || is("new_fail");
            p += p[n] == ',' ? n + 1 : n;
        }
        if (a.new_fail)
            a.program_new = program_function(new_name);
    }
    return a;
}

// True under new_fail when the malloc that returns to `caller` was called by
// the program's own operator new, which new[] and the nothrow forms call;
// the C++ runtime allocates its exceptions elsewhere.
bool new_fails_from(const void* caller)
{
    const code_range& r = allocation().program_new;
    const auto at = reinterpret_cast<std::uintptr_t>(caller);
    return at >= r.begin && at < r.end;
}

bool no_memory()
{
    return allocation().no_memory;
}

// The next definition of an allocation function, looked up once. dlsym may
// itself allocate; an allocation while it looks up fails (the C library's
// dlerror copes with that).
template <typename F>
F next_allocator(F& slot, const char* name)
{
    static bool looking = false;
    if (slot == nullptr && !looking) {
        looking = true;
        slot = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
        looking = false;
    }
    return slot;
}

void say(const char* text)
{
    using write_fn = ssize_t (*)(int, const void*, std::size_t);
    static std::atomic<write_fn> slot;
    const write_fn real = next(slot, "write");
    real(2, text, std::strlen(text));
}

// How much of `count` a write to standard output may take now; -1 with errno
// set when it fails instead.
long output_allowance(std::size_t count)
{
    faults& f = config();
    if (f.write_failed)
        say("fault shim: write after a failed write\n");
    if (f.write_eintr && f.write_calls++ % 2 == 0) {
        errno = EINTR;
        return -1;
    }
    long allowed = static_cast<long>(count);
    if (f.write_short > 0 && allowed > f.write_short)
        allowed = f.write_short;
    if (f.write_fail_after >= 0) {
        const long left = f.write_fail_after - f.write_total;
        if (left <= 0) {
            f.write_failed = true;
            errno = EIO;
            return -1;
        }
        if (allowed > left)
            allowed = left;
    }
    return allowed;
}

// Cuts the file on standard input; its descriptor is read-only, so the cut
// goes through a second one.
void shrink_input(long size)
{
    const int rw = open("/proc/self/fd/0", O_WRONLY);
    if (rw < 0)
        return;
    if (ftruncate(rw, size) != 0)
        say("fault shim: cannot shrink the input\n");
    using close_fn = int (*)(int);
    static std::atomic<close_fn> slot;
    const close_fn real_close = next(slot, "close");
    real_close(rw);
}

// A read of up to `count` bytes of standard input through `real`, with the
// faults applied.
template <typename Real>
ssize_t faulty_read(std::size_t count, Real real)
{
    faults& f = config();
    if (f.read_eintr && f.read_calls++ % 2 == 0) {
        errno = EINTR;
        return -1;
    }
    if (f.read_short > 0 && count > static_cast<std::size_t>(f.read_short))
        count = static_cast<std::size_t>(f.read_short);
    if (f.read_fail_after >= 0) {
        const long left = f.read_fail_after - f.read_total;
        if (left <= 0) {
            errno = EIO;
            return -1;
        }
        if (count > static_cast<std::size_t>(left))
            count = static_cast<std::size_t>(left);
    }
    // The cut falls between reads, never inside one: a read that overlaps a
    // truncation may find the pages past the new end zeroed yet return them
    // whole, which any reader of a file cut under it may see, and which says
    // nothing of the program.
    static std::shared_mutex cutting;
    ssize_t n;
    {
        const std::shared_lock<std::shared_mutex> reading(cutting);
        n = real(count);
    }
    if (n > 0)
        f.read_total += n;
    static std::atomic<bool> shrunk{false};
    if (f.shrink_input >= 0 && f.read_total > f.shrink_after && !shrunk.exchange(true)) {
        const std::lock_guard<std::shared_mutex> cut(cutting);
        shrink_input(f.shrink_input);
    }
    return n;
}

template <class Offset>
void* faulty_mmap(const char* name, void* addr, std::size_t length, int prot, int flags, int fd, Offset offset)
{
    using fn = void* (*)(void*, std::size_t, int, int, int, Offset);
    static std::atomic<fn> slot;
    const fn real = next(slot, name);
    if (config().map_fail && (flags & MAP_ANONYMOUS) != 0 && length >= (std::size_t{1} << 20)) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    return real(addr, length, prot, flags, fd, offset);
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buf, std::size_t count)
{
    using fn = ssize_t (*)(int, void*, std::size_t);
    static std::atomic<fn> slot;
    const fn real = next(slot, "read");
    if (fd != 0)
        return real(fd, buf, count);
    return faulty_read(count, [&](std::size_t n) { return real(fd, buf, n); });
}

ssize_t pread(int fd, void* buf, std::size_t count, off_t offset)
{
    using fn = ssize_t (*)(int, void*, std::size_t, off_t);
    static std::atomic<fn> slot;
    const fn real = next(slot, "pread");
    if (fd != 0)
        return real(fd, buf, count, offset);
    return faulty_read(count, [&](std::size_t n) { return real(fd, buf, n, offset); });
}

// What a program built with 64-bit file offsets calls on a 32-bit system.
ssize_t pread64(int fd, void* buf, std::size_t count, off64_t offset)
{
    using fn = ssize_t (*)(int, void*, std::size_t, off64_t);
    static std::atomic<fn> slot;
    const fn real = next(slot, "pread64");
    if (fd != 0)
        return real(fd, buf, count, offset);
    return faulty_read(count, [&](std::size_t n) { return real(fd, buf, n, offset); });
}

ssize_t write(int fd, const void* buf, std::size_t count)
{
    using fn = ssize_t (*)(int, const void*, std::size_t);
    static std::atomic<fn> slot;
    const fn real = next(slot, "write");
    if (fd != 1)
        return real(fd, buf, count);
    const long allowed = output_allowance(count);
    if (allowed < 0)
        return -1;
    if (config().write_zero_after >= 0 && config().write_total >= config().write_zero_after)
        return 0;
    const ssize_t n = real(fd, buf, static_cast<std::size_t>(allowed));
    if (n > 0)
        config().write_total += n;
    return n;
}

ssize_t vmsplice(int fd, const struct iovec* iov, std::size_t nr, unsigned int flags)
{
    using fn = ssize_t (*)(int, const struct iovec*, std::size_t, unsigned int);
    static std::atomic<fn> slot;
    const fn real = next(slot, "vmsplice");
    if (fd != 1 || nr != 1)
        return real(fd, iov, nr, flags);
    if (config().vmsplice_refuse_after >= 0 && config().write_total >= config().vmsplice_refuse_after) {
        errno = EINVAL;
        return -1;
    }
    if (config().vmsplice_zero)
        return 0;
    if (config().vmsplice_eagain_once) {
        config().vmsplice_eagain_once = false;
        errno = EAGAIN;
        return -1;
    }
    if (config().vmsplice_forbid) {
        static bool said = false;
        if (!said)
            say("fault shim: vmsplice to standard output\n");
        said = true;
        errno = EINVAL;
        return -1;
    }
    const long allowed = output_allowance(iov->iov_len);
    if (allowed < 0)
        return -1;
    const iovec part{iov->iov_base, static_cast<std::size_t>(allowed)};
    const ssize_t n = real(fd, &part, 1, flags);
    if (n > 0)
        config().write_total += n;
    return n;
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg)
{
    using fn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static std::atomic<fn> slot;
    const fn real = next(slot, "pthread_create");
    if (config().thread_fail)
        return EAGAIN;
    return real(thread, attr, start, arg);
}

int close(int fd)
{
    using fn = int (*)(int);
    static std::atomic<fn> slot;
    const fn real = next(slot, "close");
    const int r = real(fd);
    if (fd == 1 && config().close_eio) {
        errno = EIO;
        return -1;
    }
    if (fd == 1 && config().close_eintr) {
        errno = EINTR;
        return -1;
    }
    return r;
}

int poll(struct pollfd* fds, nfds_t nfds, int timeout)
{
    using fn = int (*)(struct pollfd*, nfds_t, int);
    static std::atomic<fn> slot;
    const fn real = next(slot, "poll");
    faults& f = config();
    if (f.poll_eintr && f.poll_calls++ % 2 == 0) {
        errno = EINTR;
        return -1;
    }
    return real(fds, nfds, timeout);
}

}  // extern "C"

namespace {

// One of the C library's allocation functions that return a pointer, or
// none where no memory may be had.
template <typename... Args>
void* allocate(void* (*&real)(Args...), const char* name, Args... args)
{
    if (no_memory() || next_allocator(real, name) == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    return real(args...);
}

}  // namespace

extern "C" {

void* malloc(std::size_t size)
{
    static void* (*real)(std::size_t) = nullptr;
    if (new_fails_from(__builtin_return_address(0))) {
        errno = ENOMEM;
        return nullptr;
    }
    return allocate(real, "malloc", size);
}

void* calloc(std::size_t count, std::size_t size)
{
    static void* (*real)(std::size_t, std::size_t) = nullptr;
    return allocate(real, "calloc", count, size);
}

void* realloc(void* p, std::size_t size)
{
    static void* (*real)(void*, std::size_t) = nullptr;
    return allocate(real, "realloc", p, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    static void* (*real)(std::size_t, std::size_t) = nullptr;
    return allocate(real, "aligned_alloc", alignment, size);
}

int posix_memalign(void** p, std::size_t alignment, std::size_t size)
{
    using fn = int (*)(void**, std::size_t, std::size_t);
    static fn real = nullptr;
    if (no_memory() || next_allocator(real, "posix_memalign") == nullptr)
        return ENOMEM;
    return real(p, alignment, size);
}

void* mmap(void* addr, std::size_t length, int prot, int flags, int fd, off_t offset)
{
    return faulty_mmap("mmap", addr, length, prot, flags, fd, offset);
}

void* mmap64(void* addr, std::size_t length, int prot, int flags, int fd, off64_t offset)
{
    return faulty_mmap("mmap64", addr, length, prot, flags, fd, offset);
}

void* mremap(void* old_address, std::size_t old_size, std::size_t new_size, int flags, ...)
{
    std::va_list args;
    va_start(args, flags);
    void* const new_address = (flags & MREMAP_FIXED) != 0 ? va_arg(args, void*) : nullptr;
    va_end(args);
    using fn = void* (*)(void*, std::size_t, std::size_t, int, ...);
    static std::atomic<fn> slot;
    const fn real = next(slot, "mremap");
    if (config().mremap_fail) {
        static bool said = false;
        if (!said)
            say("fault shim: mremap refused\n");
        said = true;
        errno = ENOMEM;
        return MAP_FAILED;
    }
    return real(old_address, old_size, new_size, flags, new_address);
}

// The argument is passed on as the C library itself reads it: as a pointer,
// whatever the command.
int fcntl(int fd, int cmd, ...)
{
    std::va_list args;
    va_start(args, cmd);
    void* const arg = va_arg(args, void*);
    va_end(args);
    using fn = int (*)(int, int, ...);
    static std::atomic<fn> slot;
    const fn real = next(slot, "fcntl");
    if (cmd == F_SETPIPE_SZ && config().pipe_max >= 0
        && static_cast<int>(reinterpret_cast<std::intptr_t>(arg)) > config().pipe_max) {
        errno = EPERM;
        return -1;
    }
    return real(fd, cmd, arg);
}

int fcntl64(int fd, int cmd, ...)
{
    std::va_list args;
    va_start(args, cmd);
    void* const arg = va_arg(args, void*);
    va_end(args);
    return fcntl(fd, cmd, arg);
}

}  // extern "C"

// operator new, which the sanitizers' runtime defines without calling malloc;
// the nothrow and aligned forms are not used by the tools.
void* operator new(std::size_t size)
{
    using fn = void* (*)(std::size_t);
    static fn real = nullptr;
    if (no_memory() || allocation().new_fail || next_allocator(real, new_name) == nullptr)
        throw std::bad_alloc();
    return real(size);
}

void* operator new[](std::size_t size)
{
    using fn = void* (*)(std::size_t);
    static fn real = nullptr;
    if (no_memory() || allocation().new_fail || next_allocator(real, new_array_name) == nullptr)
        throw std::bad_alloc();
    return real(size);
}
