// SPDX-License-Identifier: MIT
// In-memory stand-ins for standard input and output, as the readers and
// writers see them: descriptors, not stdio streams.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "imageio/ppm.h"

// Where the reader's bytes come from: a regular file (read by offset) or a
// pipe (read as the bytes arrive).
enum class source_kind { file, pipe };

// A descriptor holding `bytes`. A pipe is fed by a thread of its own so that
// input of any size fits; it is closed after the last byte.
class byte_source {
public:
    byte_source(const std::string& bytes, source_kind kind);
    ~byte_source();
    byte_source(const byte_source&) = delete;
    byte_source& operator=(const byte_source&) = delete;

    int fd() const { return fd_; }
    // Everything still unread on the descriptor (for a file, from its offset).
    std::string rest();

private:
    int fd_ = -1;
    int feed_ = -1;
    std::thread feeder_;
};

// A fresh reader state for `fd`; it is large, so it lives on the heap.
std::unique_ptr<ppm_input> input_of(int fd);

// What `write` sends through a ppm_output whose descriptor is a memory file.
// The output is closed afterwards with ppm_close_output unless `write` did.
std::string output_of(const std::function<void(ppm_output&)>& write);
