// The last step of every run: make sure that all output really left.
#include "imageio/ppm.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

void ppm_close_output(std::FILE* out)
{
    // A buffered write fails only when flushed, so both steps are checked, and
    // an error flag left by an earlier unchecked write counts too.
    const bool flushed = std::fflush(out) == 0 && !std::ferror(out);
    const int saved = errno;
    const bool closed = std::fclose(out) == 0;
    if (!flushed || !closed)
        throw std::runtime_error(std::string("cannot write output: ") + std::strerror(flushed ? errno : saved));
}
