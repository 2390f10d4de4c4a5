// SPDX-License-Identifier: MIT
// _lumaycc: numpy arrays through libluma's conversions, listing and P6
// header rules. The library takes rows of three-byte pixels a positive
// stride apart; any other layout is copied into a packed array first, so
// every array numpy can describe converts.
#include <luma.h>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace py = pybind11;

namespace {

// An image as the library takes it: `rows` rows of 3 * width bytes, `stride`
// bytes apart (positive).
struct Plane {
    // First byte of the top row. The plane only borrows it: the py::array it came from must stay
    // alive while the plane is in use.
    uint8_t* data;
    ptrdiff_t stride;
    int width;
    int height;
};

// Writes a shape as Python prints a tuple, for the error messages: (4, 2, 3), and (5,) with the
// trailing comma for one dimension.
std::string shape_text(const py::array& a)
{
    std::string s = "(";
    for (py::ssize_t i = 0; i < a.ndim(); ++i)
        s += (i ? ", " : "") + std::to_string(a.shape(i));
    return s + (a.ndim() == 1 ? ",)" : ")");
}

// The array behind `obj`, refused unless it is a (height, width, 3) uint8 image.
py::array image_array(const py::handle& obj, const char* name)
{
    if (!py::isinstance<py::array>(obj))
        throw py::type_error(std::string(name) + " must be a numpy array of shape (height, width, 3) and dtype uint8, not " +
                             std::string(py::str(py::type::handle_of(obj).attr("__name__"))));
    // Borrowing makes a second reference to the caller's own array, not a copy, so writing through
    // the result for `out` reaches the caller's memory.
    auto a = py::reinterpret_borrow<py::array>(obj);
    if (a.dtype().num() != py::detail::npy_api::NPY_UBYTE_)
        throw py::type_error(std::string(name) + " must hold uint8 samples (0 to 255), not " +
                             std::string(py::str(a.dtype())) + "; convert it with .astype(numpy.uint8) if its values are in range");
    // The dimension count is tested first because shape(2) exists only when there are three.
    if (a.ndim() != 3 || a.shape(2) != 3)
        throw py::value_error(std::string(name) + " must have the shape (height, width, 3), three samples a pixel, not " +
                              shape_text(a));
    // Plane and the library hold width and height as int; plane_of narrows them without a check
    // and relies on this one.
    if (a.shape(0) > INT_MAX || a.shape(1) > INT_MAX)
        throw py::value_error(std::string(name) + " is too large: the library takes at most " + std::to_string(INT_MAX) +
                              " rows and as many pixels a row, and this is " + shape_text(a));
    return a;
}

// Whether the library can take the array's memory as it is: samples one byte
// apart, pixels three, rows forward and not overlapping. Strides of a
// dimension of length 1 never matter.
bool library_layout(const py::array& a)
{
    const py::ssize_t h = a.shape(0), w = a.shape(1);
    if (h == 0 || w == 0)
        return true;
    // A BGR view has sample stride -1 and every other column has pixel stride 6, so both fail
    // here. With one column there is no next pixel, and its stride is ignored.
    if (a.strides(2) != 1 || (w > 1 && a.strides(1) != 3))
        return false;
    // Also turns away flipped rows (negative stride) and broadcast rows (stride 0). A crop 100
    // pixels wide from a 640-pixel image passes: 1920 >= 300.
    return h == 1 || a.strides(0) >= 3 * w;
}

// Expects an array that passed image_array and library_layout. The constness is dropped so that
// one struct serves source and destination; convert checks that `out` is writeable before it
// builds a plane to write to.
Plane plane_of(const py::array& a)
{
    const auto w = static_cast<int>(a.shape(1)), h = static_cast<int>(a.shape(0));
    // A single row may carry any stride in numpy, so it gets the packed one. That also makes two
    // single-row planes at the same address compare equal in convert.
    ptrdiff_t stride = h > 1 ? a.strides(0) : 3 * static_cast<ptrdiff_t>(w);
    if (stride == 0)  // 0 x 0 and the like: any positive stride will do
        stride = 3;
    return {static_cast<uint8_t*>(const_cast<void*>(a.data())), stride, w, h};
}

// Bytes [first, last) that a plane's rows span.
std::pair<uintptr_t, uintptr_t> span(const Plane& p)
{
    const auto first = reinterpret_cast<uintptr_t>(p.data);
    if (p.width == 0 || p.height == 0)
        return {first, first};
    // The last row counts only its pixels, not the gap after it: 4x2 pixels at stride 16 span 16 *
    // 1 + 12 = 28 bytes.
    return {first, first + static_cast<uintptr_t>(p.stride) * static_cast<uintptr_t>(p.height - 1) +
                       3 * static_cast<uintptr_t>(p.width)};
}

// Compares the whole spans, so it can report planes that share no byte: the left and right halves
// of an 8x2 image span [0, 36) and [12, 48). The price is one needless copy of the source, never a
// missed overlap.
bool overlap(const Plane& a, const Plane& b)
{
    const auto [a0, a1] = span(a);
    const auto [b0, b1] = span(b);
    return a0 < b1 && b0 < a1;
}

// A packed array, which library_layout accepts. Its samples are uninitialised, so whoever asks for
// one must fill it before it reaches Python.
py::array new_image(py::ssize_t h, py::ssize_t w)
{
    return py::array(py::dtype::of<uint8_t>(), {h, w, py::ssize_t{3}});
}

// A packed copy of any (h, w, 3) layout, strides negative or zero included,
// made without the GIL's help from numpy.
py::array packed_copy(const py::array& a)
{
    py::array copy = new_image(a.shape(0), a.shape(1));
    auto* dst = static_cast<uint8_t*>(copy.mutable_data());
    const auto* src = static_cast<const uint8_t*>(a.data());
    const py::ssize_t h = a.shape(0), w = a.shape(1), s0 = a.strides(0), s1 = a.strides(1), s2 = a.strides(2);
    // Everything that needs the Python objects was read above; from here on the loop uses only raw
    // pointers and numbers, as it must without the GIL.
    py::gil_scoped_release unlocked;
    // The signed strides do the work: data() is the address of element (0, 0, 0), so with rows
    // flipped and s0 = -12, row 1 is read 12 bytes before it, and with s0 = 0 the same row is read
    // again.
    for (py::ssize_t y = 0; y < h; ++y)
        for (py::ssize_t x = 0; x < w; ++x)
            for (py::ssize_t c = 0; c < 3; ++c)
                *dst++ = src[y * s0 + x * s1 + c * s2];
    return copy;
}

// The reverse of packed_copy: reads `from` as one packed run and scatters it by the strides of
// `to`. `from` must be packed and have the shape of `to`, since only the latter's shape is
// consulted.
void copy_into(const py::array& from, py::array& to)
{
    const auto* src = static_cast<const uint8_t*>(from.data());
    auto* dst = static_cast<uint8_t*>(to.mutable_data());
    const py::ssize_t h = to.shape(0), w = to.shape(1), s0 = to.strides(0), s1 = to.strides(1), s2 = to.strides(2);
    py::gil_scoped_release unlocked;
    for (py::ssize_t y = 0; y < h; ++y)
        for (py::ssize_t x = 0; x < w; ++x)
            for (py::ssize_t c = 0; c < 3; ++c)
                dst[y * s0 + x * s1 + c * s2] = *src++;
}

// Text for the ValueError raised on a failed status; callers test for LUMA_OK first, which would
// otherwise fall into the default.
const char* status_text(luma_status s)
{
    switch (s) {
    case LUMA_INVALID_ARGUMENT: return "the library refused the arguments (invalid argument)";
    case LUMA_TOO_LARGE: return "the image is too large for the library to address";
    case LUMA_BUFFER_TOO_SMALL: return "the output buffer is too small";
    default: return "the library failed";
    }
}

// The match is exact, with no trimming or aliases. Another type is a TypeError, an unknown string
// a ValueError that quotes it.
luma_chroma chroma_of(const py::handle& obj)
{
    if (!py::isinstance<py::str>(obj))
        throw py::type_error("chroma must be a str, \"4:4:4\", \"4:2:2\" or \"4:1:1\", not " +
                             std::string(py::str(py::type::handle_of(obj).attr("__name__"))));
    const auto text = obj.cast<std::string_view>();
    if (text == "4:4:4")
        return LUMA_CHROMA_444;
    if (text == "4:2:2")
        return LUMA_CHROMA_422;
    if (text == "4:1:1")
        return LUMA_CHROMA_411;
    throw py::value_error("chroma must be \"4:4:4\", \"4:2:2\" or \"4:1:1\", not " + std::string(py::repr(obj)));
}

// One conversion: `convert(src, dst)` on planes the library takes, into `out`
// or a new array; the source copied first where its layout or its overlap
// with `out` would be refused.
template <typename Convert>
py::array convert(const py::handle& src_obj, const py::handle& out_obj, const char* name, Convert convert_planes)
{
    py::array src = image_array(src_obj, name);
    const py::ssize_t h = src.shape(0), w = src.shape(1);
    py::array out;
    if (out_obj.is_none()) {
        out = new_image(h, w);
    } else {
        if (!py::isinstance<py::array>(out_obj))
            throw py::type_error("out must be a numpy array of shape (height, width, 3) and dtype uint8");
        out = image_array(out_obj, "out");
        // The shapes must be equal; nothing is broadcast into `out`.
        if (out.shape(0) != h || out.shape(1) != w)
            throw py::value_error("out must have the shape of " + std::string(name) + ", " + shape_text(src) + ", not " +
                                  shape_text(out));
        if (!out.writeable())
            throw py::value_error("out is read-only");
    }
    // Nothing to convert, but only after the checks above, so a bad `out` is reported for an empty
    // image as well.
    if (h == 0 || w == 0)
        return out;
    if (!library_layout(src))
        src = packed_copy(src);
    const bool direct = library_layout(out);
    py::array target = direct ? out : new_image(h, w);
    Plane s = plane_of(src), d = plane_of(target);
    // In place (same rows) the library takes; any other sharing it refuses.
    const bool same = s.data == d.data && s.stride == d.stride;
    // For example `out` starting one row below the source in the same buffer. After the copy the
    // source shares nothing with the target.
    if (!same && overlap(s, d)) {
        src = packed_copy(src);
        // The plane must be taken again: the old one points into the array that `src` has just let
        // go.
        s = plane_of(src);
    }
    luma_status status;
    {
        // The planes are bare pointers; `src` and `target` keep their memory alive meanwhile. The
        // inner scope takes the GIL back before any exception is built or Python object touched.
        py::gil_scoped_release unlocked;
        status = convert_planes(s, d);
    }
    if (status != LUMA_OK)
        throw py::value_error(status_text(status));
    // Reached only on success, so a refused conversion leaves such an `out` as it was.
    if (!direct)
        copy_into(target, out);
    return out;
}

// The casts to size_t keep the value because plane_of yields positive strides for every plane that
// convert passes on.
py::array rgb_to_ycc(const py::handle& rgb, luma_chroma c, const py::handle& out)
{
    return convert(rgb, out, "rgb", [c](const Plane& s, const Plane& d) {
        return luma_rgb_to_ycc(s.data, static_cast<size_t>(s.stride), d.data, static_cast<size_t>(d.stride), s.width,
                               s.height, c);
    });
}

py::array ycc_to_rgb(const py::handle& ycc, const py::handle& out)
{
    return convert(ycc, out, "ycc", [](const Plane& s, const Plane& d) {
        return luma_ycc_to_rgb(s.data, static_cast<size_t>(s.stride), d.data, static_cast<size_t>(d.stride), s.width,
                               s.height);
    });
}

// The two conversions as vectorcall functions: pybind11's dispatcher takes
// some 0.3 us to match a keyword argument, which on a small image would be
// most of the call. Arguments as in Python: the image, then for rgb_to_ycc
// the chroma, by position or keyword; out by keyword only.
template <bool Forward>
PyObject* conversion_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept
{
    const char* func = Forward ? "rgb_to_ycc" : "ycc_to_rgb";
    const char* image_name = Forward ? "rgb" : "ycc";
    // The interpreter calls this function and cannot receive a C++ exception, so each one is
    // turned into Python's pending error, and the null return announces it. The handler for
    // std::exception comes last because it would catch the others' types too.
    try {
        PyObject* image = nullptr;
        PyObject* chroma = nullptr;
        PyObject* out = Py_None;
        // This bound also keeps args[1] from being taken as a chroma by ycc_to_rgb.
        if (nargs > (Forward ? 2 : 1))
            throw py::type_error(std::string(func) + "() takes " + (Forward ? "rgb and chroma" : "ycc") +
                                 " by position, and out only by keyword");
        if (nargs > 0)
            image = args[0];
        if (nargs > 1)
            chroma = args[1];
        // kwnames is null when the call has no keywords. Otherwise it is a tuple of names whose
        // values follow the positional arguments in args: with nargs = 1, the first keyword's
        // value is args[1].
        const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
        for (Py_ssize_t i = 0; i < nkw; ++i) {
            PyObject* name = PyTuple_GET_ITEM(kwnames, i);
            PyObject* value = args[nargs + i];
            // An image or chroma already given by position fails its `!` test and ends in the
            // TypeError below, so no argument is silently replaced.
            if (PyUnicode_CompareWithASCIIString(name, "out") == 0)
                out = value;
            else if (!image && PyUnicode_CompareWithASCIIString(name, image_name) == 0)
                image = value;
            else if (Forward && !chroma && PyUnicode_CompareWithASCIIString(name, "chroma") == 0)
                chroma = value;
            else
                throw py::type_error(std::string(func) + "() got an unexpected keyword argument " +
                                     std::string(py::repr(name)));
        }
        if (!image)
            throw py::type_error(std::string(func) + "() missing its argument " + image_name);
        // A chroma left out means 4:4:4; an explicit None is not null and is refused by chroma_of.
        py::array result = Forward ? rgb_to_ycc(image, chroma ? chroma_of(chroma) : LUMA_CHROMA_444, out)
                                   : ycc_to_rgb(image, out);
        // Hands the reference over to the interpreter; without release() the array would lose it
        // when `result` is destroyed.
        return result.release().ptr();
    } catch (py::error_already_set& e) {
        e.restore();
    } catch (const py::builtin_exception& e) {
        e.set_error();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    }
    return nullptr;
}

// Allocates a bytes object for the longest possible text, writes the rows straight into it and
// then shrinks it. A pixel takes from 6 bytes ("0 0 0\n") to 12 ("255 255 255\n"), so the length
// is known only afterwards.
py::bytes listing(const py::handle& rgb_obj)
{
    py::array rgb = image_array(rgb_obj, "rgb");
    if (!library_layout(rgb))
        rgb = packed_copy(rgb);
    const Plane p = plane_of(rgb);
    const size_t pixels = static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
    const size_t capacity = luma_listing_capacity(pixels);
    // Zero capacity for a non-zero pixel count is the library's sign that the size would overflow;
    // for an empty image it is no error.
    if (pixels && !capacity)
        throw py::value_error("the listing of " + shape_text(rgb) + " is too large");
    PyObject* text = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(capacity));
    if (!text)
        throw py::error_already_set();
    size_t length = 0;
    luma_status status = LUMA_OK;
    {
        py::gil_scoped_release unlocked;
        char* out = PyBytes_AS_STRING(text);
        // Row by row: each row's pixels are one run, rows may be apart.
        for (int y = 0; y < p.height && status == LUMA_OK; ++y) {
            size_t written = 0;
            // Each row continues where the previous one ended and is offered only the room that is
            // left.
            status = luma_format_listing(p.data + y * p.stride, static_cast<size_t>(p.width), out + length,
                                         capacity - length, &written);
            length += written;
        }
    }
    if (status != LUMA_OK) {
        // `text` is a raw reference with no owner, so it has to be dropped by hand before
        // throwing.
        Py_DECREF(text);
        throw py::value_error(status_text(status));
    }
    // On failure this call frees the object, sets `text` to null and leaves a MemoryError pending,
    // so there is nothing to drop here.
    if (_PyBytes_Resize(&text, static_cast<Py_ssize_t>(length)) != 0)
        throw py::error_already_set();
    return py::reinterpret_steal<py::bytes>(text);
}

// (status, width, height, raster_offset, raster_bytes, message): the
// library's verdict on the header at the start of `data`, for the package's
// readers, which decide what "more input" means for their source.
py::tuple parse_header(const py::buffer& data)
{
    const py::buffer_info info = data.request();
    // The parser takes one contiguous run of bytes; a slice such as memoryview(b)[::2] has stride
    // 2 and is refused.
    if (info.itemsize != 1 || info.ndim != 1 || info.strides[0] != 1)
        throw py::type_error("the PPM data must be bytes-like (bytes, bytearray, memoryview of bytes)");
    // The parser fills the header only on LUMA_OK, so with any other status the tuple carries
    // zeros. The status is returned, not raised, because needing more input is an ordinary answer
    // for a reader.
    luma_ppm_header header{};
    char message[512] = "";
    const luma_status status = luma_parse_ppm_header(static_cast<const uint8_t*>(info.ptr),
                                                     static_cast<size_t>(info.size), &header, message, sizeof message);
    return py::make_tuple(static_cast<int>(status), header.width, header.height, header.raster_offset,
                          header.raster_bytes, py::str(message));
}

py::bytes ppm_header(py::ssize_t width, py::ssize_t height)
{
    // Checked in the wide type, before the casts to int below could change the value.
    if (width < 0 || height < 0 || width > INT_MAX || height > INT_MAX)
        throw py::value_error("a P6 image's width and height are 0 to " + std::to_string(INT_MAX) + ", not " +
                              std::to_string(width) + " x " + std::to_string(height));
    // The longest header, "P6\n2147483647 2147483647\n255\n", has 29 characters.
    char out[32];
    size_t written = 0;
    const luma_status status =
        luma_write_ppm_header(static_cast<int>(width), static_cast<int>(height), out, sizeof out, &written);
    if (status != LUMA_OK)
        throw py::value_error(status_text(status));
    return py::bytes(out, written);
}

}  // namespace

PYBIND11_MODULE(_lumaycc, m)
{
    // The docstrings' first lines give the signatures in Python's terms.
    py::options options;
    // Has to come before the m.def calls, since pybind11 consults it as each function is defined.
    options.disable_function_signatures();
    m.doc() = "The compiled part of lumaycc; use the lumaycc package.";
    m.attr("LIBRARY_VERSION") = luma_version();
    // Lets the Python side compare the first item of _parse_header's tuple without repeating the
    // number.
    m.attr("_NEED_MORE_INPUT") = static_cast<int>(LUMA_NEED_MORE_INPUT);
    // Static because the function objects keep pointers to these entries for as long as they live.
    // The flags tell the interpreter the real signature behind the cast to PyCFunction.
    static PyMethodDef conversions[] = {
        {"rgb_to_ycc", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&conversion_entry<true>)),
         METH_FASTCALL | METH_KEYWORDS, R"(rgb_to_ycc(rgb, chroma="4:4:4", *, out=None)
--

rgb_to_ycc(rgb, chroma="4:4:4", *, out=None) -> numpy.ndarray

Y/Cb/Cr of an RGB image, byte for byte what `lumasplit` writes.

rgb: a numpy array of shape (height, width, 3) and dtype uint8, in any
  layout: a sub-rectangle of a larger image goes to the library as it is;
  other layouts (a BGR view rgb[..., ::-1], every other column, rows
  flipped, broadcast) are copied first.
chroma: "4:4:4" (every pixel its own chroma, `-freq 1`), "4:2:2" (each
  pair of pixels along a row that of its left pixel, `-freq 2`) or
  "4:1:1" (each run of four that of its first, `-freq 3`).
out: an array of the same shape and dtype to write into, which may be
  rgb itself (in place); by default a new array.

Returns out, or the new array: samples Y, Cb, Cr where R, G, B stood.
Raises TypeError for a dtype other than uint8 or a chroma that is not a
str, ValueError for another shape, an unknown chroma, or an out of another
shape or read-only. The GIL is released while the pixels convert.)"},
        {"ycc_to_rgb", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&conversion_entry<false>)),
         METH_FASTCALL | METH_KEYWORDS, R"(ycc_to_rgb(ycc, *, out=None)
--

ycc_to_rgb(ycc, *, out=None) -> numpy.ndarray

RGB of a Y/Cb/Cr image in any chroma sharing, byte for byte what
`lumamerge` writes before its listing. Arrays, layouts, out and errors
as for rgb_to_ycc. The GIL is released while the pixels convert.)"},
    };
    for (PyMethodDef& def : conversions) {
        PyObject* f = PyCFunction_NewEx(&def, nullptr, m.attr("__name__").ptr());
        if (!f)
            throw py::error_already_set();
        // The steal takes over the new reference, so it is not leaked.
        m.add_object(def.ml_name, py::reinterpret_steal<py::object>(f));
    }
    m.def("listing", &listing, py::arg("rgb"),
          R"(listing(rgb) -> bytes

The text `lumamerge` writes after its image: one line b"R G B\n" for each
pixel of rgb, rows top to bottom. rgb as for rgb_to_ycc.)");
    // Runs the checks alone: the array is discarded, and the caller gets None or the exception,
    // worded for "image".
    m.def("_check_image", [](const py::handle& image) { image_array(image, "image"); }, py::arg("image"));
    m.def("_parse_header", &parse_header, py::arg("data"));
    m.def("ppm_header", &ppm_header, py::arg("width"), py::arg("height"),
          R"(ppm_header(width, height) -> bytes

The P6 header the tools write: b"P6\n<width> <height>\n255\n".)");
}
