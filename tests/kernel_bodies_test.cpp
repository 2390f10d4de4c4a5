// SPDX-License-Identifier: MIT
// Which body each stage's chooser hands each kernel set, by function pointer:
// a set's own, never a slower one that writes the same bytes (which no byte
// comparison notices); the reference for the reference set, which the other
// tests take as their expectation; and the chosen set's in the tools' stages.
// Nothing here runs a kernel, so every set is checked on any CPU.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forward/forward_kernels.h"
#include "inverse/inverse_kernels.h"
#include "inverse/listing_kernels.h"
#include "tool/stream.h"

// The core's names, unqualified.
using namespace luma;

namespace {

using split_row = decltype(lumasplit_setup::row);
using merge_row = decltype(lumamerge_setup::row);

const std::size_t groups[] = {1, 2, 4};

struct own_bodies {
    kernel k;
    split_row split[3];  // for runs of 1, 2 and 4
    merge_row merge;
    pixel_lines_function lines;
};

// Every set but the reference, with the bodies its units define; a build
// without the x86 kernels gives their sets the portable bodies.
std::vector<own_bodies> kernel_sets()
{
    const own_bodies portable{kernel::portable,
                              {lumasplit_row_portable<1>, lumasplit_row_portable<2>, lumasplit_row_portable<4>},
                              lumamerge_row_portable, format_pixel_lines_portable};
#if LUMA_X86_KERNELS
    return {portable,
            {kernel::avx2, {lumasplit_row_avx2<1>, lumasplit_row_avx2<2>, lumasplit_row_avx2<4>}, lumamerge_row_avx2,
             format_pixel_lines_avx2},
            {kernel::avx512, {lumasplit_row_avx512<1>, lumasplit_row_avx512<2>, lumasplit_row_avx512<4>},
             lumamerge_row_avx512, format_pixel_lines_avx512}};
#else
    own_bodies avx2 = portable, avx512 = portable;
    avx2.k = kernel::avx2;
    avx512.k = kernel::avx512;
    return {portable, avx2, avx512};
#endif
}

TEST(KernelBodies, EachSetRunsItsOwn)
{
    for (const own_bodies& set : kernel_sets()) {
        const std::string name = kernel_name(set.k);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(lumasplit_setup_for(set.k, forward_matrix, groups[i]).row, set.split[i])
                << name << ", forward, runs of " << groups[i];
        EXPECT_EQ(lumamerge_setup_for(set.k, inverse_matrix).row, set.merge) << name << ", inverse";
        EXPECT_EQ(format_pixel_lines_for(set.k), set.lines) << name << ", listing";
    }
}

// Groups of 3 are the reference's alone, so what any set gets for them is
// the reference row: the reference set must get it for every group, and no
// kernel's body may be it.
TEST(KernelBodies, TheReferenceSetRunsTheReference)
{
    const split_row reference_split = lumasplit_setup_for(kernel::portable, forward_matrix, 3).row;
    // A four-decimal matrix is what every kernel takes; this one is not.
    const double not_decimal[9] = {1.0, 0.0012345, 1.4017, 1.0, -0.3437, -0.7142, 1.0, 1.7722, 0.001};
    const merge_row reference_merge = lumamerge_setup_for(kernel::portable, not_decimal).row;
    for (std::size_t group : groups)
        EXPECT_EQ(lumasplit_setup_for(kernel::reference, forward_matrix, group).row, reference_split)
            << "forward, runs of " << group;
    EXPECT_EQ(lumamerge_setup_for(kernel::reference, inverse_matrix).row, reference_merge) << "inverse";
    EXPECT_EQ(format_pixel_lines_for(kernel::reference), format_pixel_lines_reference) << "listing";
    for (const own_bodies& set : kernel_sets()) {
        for (split_row row : set.split)
            EXPECT_NE(row, reference_split) << kernel_name(set.k) << ", forward";
        EXPECT_NE(set.merge, reference_merge) << kernel_name(set.k) << ", inverse";
    }
}

// The tools build their stages as the mains do, with the default kernel set:
// the chosen one's bodies, for every mode.
TEST(KernelBodies, TheToolsStagesRunTheChosenSet)
{
    for (const own_bodies& set : kernel_sets()) {
        if (set.k != kernel_chosen())
            continue;
        for (int mode : {1, 2, 3})
            EXPECT_EQ(forward_stage(mode).split.row, set.split[mode - 1]) << "lumasplit -freq " << mode;
        EXPECT_EQ(inverse_stage().merge.row, set.merge) << "lumamerge";
        EXPECT_EQ(inverse_stage().lines, set.lines) << "lumamerge's listing";
        return;
    }
    ADD_FAILURE() << "the chosen set, " << kernel_name(kernel_chosen()) << ", is none of the kernel sets";
}

}  // namespace
