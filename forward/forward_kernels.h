// The per-path kernels behind lumasplit's colour transform and decimators, for
// the stages that pick one and for the tests that run each in turn.
//
// Every kernel converts `pixels` RGB pixels at `rgb` into Y/Cb/Cr at `out`
// with the matrix c[0..8], producing exactly the bytes of the reference; it
// reads and writes nothing outside the 3 * pixels bytes of each buffer.
#pragma once

#include <cstddef>
#include <cstdint>

// The plain per-pixel evaluation that defines the results.
void lumasplit_pixels_reference(const std::uint8_t* rgb, std::uint8_t* out, std::size_t pixels, const double c[9]);

// The decimators of `rows` rows of `width` pixels, in place (forward.h says
// what each does): the plain loops, the ones the stages run, and the rest.
void coldown_422_rows_reference(std::uint8_t* ycc, std::size_t width, std::size_t rows);
void coldown_411_rows_reference(std::uint8_t* ycc, std::size_t width, std::size_t rows);
void coldown_422_rows(std::uint8_t* ycc, std::size_t width, std::size_t rows);
void coldown_411_rows(std::uint8_t* ycc, std::size_t width, std::size_t rows);

// Scalar, with the products looked up in exact per-value tables; any machine.
void lumasplit_pixels_portable(const std::uint8_t* rgb, std::uint8_t* out, std::size_t pixels, const double c[9]);

#if defined(LUMA_X86_KERNELS)
// Two pixels' products per instruction; every x86-64 machine has SSE2.
void lumasplit_pixels_sse2(const std::uint8_t* rgb, std::uint8_t* out, std::size_t pixels, const double c[9]);

// Four per instruction; call only where __builtin_cpu_supports("avx2").
void lumasplit_pixels_avx2(const std::uint8_t* rgb, std::uint8_t* out, std::size_t pixels, const double c[9]);

// The decimators sixteen pixels at a time: with shifts and masks (SSE2), and
// with byte shuffles (call only where __builtin_cpu_supports("avx2")).
void coldown_422_rows_sse2(std::uint8_t* ycc, std::size_t width, std::size_t rows);
void coldown_411_rows_sse2(std::uint8_t* ycc, std::size_t width, std::size_t rows);
void coldown_422_rows_avx2(std::uint8_t* ycc, std::size_t width, std::size_t rows);
void coldown_411_rows_avx2(std::uint8_t* ycc, std::size_t width, std::size_t rows);
#endif
