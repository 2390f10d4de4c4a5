// SPDX-License-Identifier: MIT
// The last step of every run: make sure that all output really left.
#include "imageio/ppm.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

void ppm_close_output(ppm_output& out)
{
    // Some file systems (NFS, a full or failing disk) report a lost write
    // only here. EINTR is no failure: the descriptor is closed all the same.
    if (close(out.fd) != 0 && errno != EINTR) {
        out.failed = true;
        throw ppm_error("cannot write output: %s", std::strerror(errno));
    }
}
