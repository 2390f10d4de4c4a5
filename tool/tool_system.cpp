// SPDX-License-Identifier: MIT
// The system calls of the programs' start-up, with their Windows forms.
#include "tool/tool_system.h"

#include "luma_config.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

void system_start() noexcept
{
#if LUMA_HAVE_SIGXFSZ
    signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

bool is_terminal(int fd) noexcept
{
#ifdef _WIN32
    DWORD mode = 0;
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
#else
    return isatty(fd) != 0;
#endif
}

bool same_regular_file(int a, int b) noexcept
{
    struct stat sa;
    struct stat sb;
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0 || !S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode))
        return false;
#ifdef _WIN32
    // st_ino is always 0 there: the volume and the file's id say which file
    // it is (FileIdInfo, which wine also answers for a redirected file; the
    // older call where that is missing).
    const HANDLE ha = reinterpret_cast<HANDLE>(_get_osfhandle(a));
    const HANDLE hb = reinterpret_cast<HANDLE>(_get_osfhandle(b));
    FILE_ID_INFO ia;
    FILE_ID_INFO ib;
    if (GetFileInformationByHandleEx(ha, FileIdInfo, &ia, sizeof ia)
        && GetFileInformationByHandleEx(hb, FileIdInfo, &ib, sizeof ib))
        return ia.VolumeSerialNumber == ib.VolumeSerialNumber
               && std::memcmp(&ia.FileId, &ib.FileId, sizeof ia.FileId) == 0;
    BY_HANDLE_FILE_INFORMATION oa;
    BY_HANDLE_FILE_INFORMATION ob;
    return GetFileInformationByHandle(ha, &oa) && GetFileInformationByHandle(hb, &ob)
           && oa.dwVolumeSerialNumber == ob.dwVolumeSerialNumber && oa.nFileIndexHigh == ob.nFileIndexHigh
           && oa.nFileIndexLow == ob.nFileIndexLow;
#else
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#endif
}
