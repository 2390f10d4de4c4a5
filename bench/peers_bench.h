// SPDX-License-Identifier: MIT
// What peers_bench's units share: the 48-megapixel image in the layouts the
// calls read, and the list of peer calls that each peer's unit adds to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace peers {

inline constexpr int width = 8000;
inline constexpr int height = 6000;
inline constexpr std::size_t pixels = static_cast<std::size_t>(width) * height;

// The photo-like image as R, G, B bytes, its Y/Cb/Cr (4:4:4) as the library
// writes it, three bytes a pixel, and the same Y/Cb/Cr as three planes, for
// the peers that read planes. Each is made on first use.
const std::vector<std::uint8_t>& rgb();
const std::vector<std::uint8_t>& ycc();
const std::vector<std::uint8_t>& ycc_plane(int channel);

// One call of a job on the whole image. A runner owns its output buffers,
// made when it is: the peers' buffers exist only while their row is timed.
using runner = std::function<void()>;

// One peer call: the library call it is timed against ("luma_rgb_to_ycc
// 4:2:2", as named in peers_bench.cpp), what it is, and how to make its
// runner. A peer's unit adds its calls from a static initialiser, so the
// program holds the peers that the build found and no others.
struct peer_call {
    std::string against;
    std::string name;
    std::function<runner()> make;
};

bool add_peer(peer_call call);

}  // namespace peers
