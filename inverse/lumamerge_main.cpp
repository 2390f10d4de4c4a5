// SPDX-License-Identifier: MIT
// lumamerge: reads a Y/Cb/Cr P6 image on standard input, writes it back as RGB
// and then lists every pixel's R G B as text after the image.
#include "tool/tool.h"

// Arguments are accepted and ignored: the tool has no options.
int main()
{
    tool_start("lumamerge");
    return tool_run("standard input is a terminal; expected a Y/Cb/Cr PPM image, e.g. lumamerge < in.ppm > out.ppm",
                    inverse_stage());
}
