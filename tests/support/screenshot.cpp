/*
 * Captures screen contents through Xlib, KWin's D-Bus call or the grim program and turns each into
 * the same Picture: packed rows from the top down, three bytes a pixel, alpha dropped.
 * grimScreenshot goes through a temporary file that readPpm parses, kwinScreenshot reads raw
 * pixels from a pipe and reorders them by the format named in the reply, and xScreenshot converts
 * pixel by pixel. The Picture methods index straight into that packed buffer, so width, height and
 * rgb have to agree.
 */
#include "support/screenshot.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sdbus-c++/sdbus-c++.h>

#include "support/child_process.hpp"

namespace velmora::test {

namespace {
constexpr double kGrimTimeout = 10;  // s
constexpr auto kKwinTimeout = std::chrono::seconds(10);

// QImage's formats KWin hands out, by their number, as bytes in memory.
enum class Layout { bgra, rgba };
// A little-endian 0xAARRGGBB word lies in memory as B, G, R, A, hence bgra for the first group.
// Any other format gives nothing, and kwinScreenshot then gives up rather than mix up the
// channels.
std::optional<Layout> layoutOf(std::uint32_t qimageFormat) {
    switch (qimageFormat) {
        case 4: case 5: case 6: return Layout::bgra;      // (A)RGB32, premultiplied or not: little-endian words
        case 16: case 17: case 18: return Layout::rgba;  // RGBX/RGBA8888
        default: return std::nullopt;
    }
}

template <typename T>
std::optional<T> entry(const std::map<std::string, sdbus::Variant>& results, const char* key) {
    // A missing key and a value of another type both give nothing; the type check comes first
    // because get() throws on a mismatch.
    const auto found = results.find(key);
    if (found == results.end() || !found->second.containsValueOfType<T>()) return std::nullopt;
    return found->second.get<T>();
}
}  // namespace

std::uint32_t Picture::at(int x, int y) const {
    // Three bytes a pixel without row padding: in a picture 10 wide, (2, 1) starts at (1 * 10 + 2)
    // * 3 = 36. The coordinates are not checked.
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return std::uint32_t{rgb[i]} << 16 | std::uint32_t{rgb[i + 1]} << 8 | rgb[i + 2];
}

std::optional<Picture::Box> Picture::boundsOfAllBut(std::uint32_t colour, int rows) const {
    // The start values lie outside the picture, so the first differing pixel sets all four edges,
    // and a right still at -1 means none was found. Edges are inclusive: differing pixels at x = 3
    // and x = 7 give a width of 5.
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < std::min(rows, height); ++y)
        for (int x = 0; x < width; ++x)
            if (at(x, y) != colour) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0) return std::nullopt;
    return Box{left, top, right - left + 1, bottom - top + 1};
}

Picture Picture::cropped(const Box& box) const {
    Picture part{box.width, box.height, {}};
    part.rgb.reserve(static_cast<std::size_t>(box.width) * box.height * 3);
    for (int y = box.y; y < box.y + box.height; ++y) {
        // First byte of the box's part of this row: with a picture 4 wide and a box at (1, 1),
        // that is (4 + 1) * 3 = 15. A box reaching outside would copy from the wrong row or past
        // the end.
        const auto row = rgb.begin() + (static_cast<std::ptrdiff_t>(y) * width + box.x) * 3;
        part.rgb.insert(part.rgb.end(), row, row + static_cast<std::ptrdiff_t>(box.width) * 3);
    }
    return part;
}

std::string ppm(const Picture& picture) {
    return "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n" +
           std::string(picture.rgb.begin(), picture.rgb.end());
}

std::string described(const std::optional<Picture::Box>& box) {
    if (!box) return "nothing";
    return std::to_string(box->width) + " x " + std::to_string(box->height) + " at " + std::to_string(box->x) + ", " +
           std::to_string(box->y);
}

std::optional<Picture> xScreenshot(const std::string& displayName, const Picture::Box& box) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) return std::nullopt;
    XImage* image = XGetImage(display, DefaultRootWindow(display), box.x, box.y, static_cast<unsigned>(box.width),
                              static_cast<unsigned>(box.height), AllPlanes, ZPixmap);
    std::optional<Picture> picture;
    if (image != nullptr) {
        picture = Picture{box.width, box.height, {}};
        picture->rgb.reserve(static_cast<std::size_t>(box.width * box.height * 3));
        for (int y = 0; y < box.height; ++y) {
            for (int x = 0; x < box.width; ++x) {
                // The casts below keep the low eight bits of each shift, so 0x123456 becomes 0x12,
                // 0x34, 0x56.
                const unsigned long pixel = XGetPixel(image, x, y);  // 24-bit TrueColor: RGB
                picture->rgb.push_back(static_cast<std::uint8_t>(pixel >> 16));
                picture->rgb.push_back(static_cast<std::uint8_t>(pixel >> 8));
                picture->rgb.push_back(static_cast<std::uint8_t>(pixel));
            }
        }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return picture;
}

std::optional<Picture> readPpm(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string magic;
    int width = 0, height = 0, most = 0;
    if (!(in >> magic >> width >> height >> most) || magic != "P6" || most != 255 || width <= 0 || height <= 0)
        return std::nullopt;
    in.get();  // the one whitespace before the pixels
    Picture picture{width, height, {}};
    const std::size_t size = static_cast<std::size_t>(width) * height * 3;
    // The offset of the first pixel byte, counted by the stream: the header "P6\n2 1\n255\n" is 11
    // bytes, so a 2 x 1 picture needs 11 + 6 = 17 bytes. Bytes after the pixels are ignored.
    const auto start = static_cast<std::size_t>(in.tellg());
    if (bytes.size() < start + size) return std::nullopt;
    picture.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                       bytes.begin() + static_cast<std::ptrdiff_t>(start + size));
    return picture;
}

std::optional<Picture> kwinScreenshot(const std::string& busAddress, const std::string& output) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    // Adopting takes over the descriptor instead of duplicating it, so it is closed on every way
    // out.
    const sdbus::UnixFd readEnd(ends[0], sdbus::adopt_fd);
    std::map<std::string, sdbus::Variant> results;
    try {
        // Lives only as long as the try block. If this process still held a write end during the
        // read loop below, read would never return 0 and the loop would not end.
        const sdbus::UnixFd writeEnd(ends[1], sdbus::adopt_fd);
        const auto bus = sdbus::createSessionBusConnectionWithAddress(busAddress);
        const auto kwin = sdbus::createProxy(*bus, "org.kde.KWin.ScreenShot2", "/org/kde/KWin/ScreenShot2");
        const std::map<std::string, sdbus::Variant> options{{"native-resolution", sdbus::Variant(true)}};
        kwin->callMethod("CaptureScreen")
            .onInterface("org.kde.KWin.ScreenShot2")
            .withTimeout(kKwinTimeout)
            .withArguments(output, options, writeEnd)
            .storeResultsTo(results);
    } catch (const sdbus::Error&) {
        return std::nullopt;
    }
    // KWin writes the pixels after its reply, until it closes its end.
    std::string bytes;
    char chunk[65536];
    for (ssize_t n; (n = read(readEnd.get(), chunk, sizeof chunk)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    const auto format = entry<std::uint32_t>(results, "format");
    const auto width = entry<std::uint32_t>(results, "width");
    const auto height = entry<std::uint32_t>(results, "height");
    const auto stride = entry<std::uint32_t>(results, "stride");
    const auto layout = format ? layoutOf(*format) : std::nullopt;
    // The layout and the optionals are tested before they are dereferenced, and the byte count
    // before the loops below index into the buffer.
    if (!layout || !width || !height || !stride || *stride < *width * 4 ||
        bytes.size() < static_cast<std::size_t>(*stride) * *height)
        return std::nullopt;
    Picture picture{static_cast<int>(*width), static_cast<int>(*height), {}};
    picture.rgb.reserve(static_cast<std::size_t>(*width) * *height * 3);
    for (std::uint32_t y = 0; y < *height; ++y)
        for (std::uint32_t x = 0; x < *width; ++x) {
            // Rows are stride bytes apart, which may be more than width * 4: with a width of 3 and
            // a stride of 16, pixel (1, 2) is at 2 * 16 + 4 = 36.
            const char* pixel = bytes.data() + static_cast<std::size_t>(y) * *stride + x * 4;
            const auto byte = [&](int i) { return static_cast<std::uint8_t>(pixel[i]); };
            if (*layout == Layout::bgra)
                picture.rgb.insert(picture.rgb.end(), {byte(2), byte(1), byte(0)});
            else
                picture.rgb.insert(picture.rgb.end(), {byte(0), byte(1), byte(2)});
        }
    return picture;
}

std::optional<Picture> grimScreenshot(const std::string& display, const std::string& output) {
    // The process id and output name keep test processes running side by side from overwriting
    // each other's picture.
    const auto path = std::filesystem::temp_directory_path() /
                      ("velmora-shot-" + std::to_string(getpid()) + "-" + output + ".ppm");
    ChildProcess grim({"env", "WAYLAND_DISPLAY=" + display, "grim", "-t", "ppm", "-o", output, path.string()});
    if (grim.waitForExit(kGrimTimeout) != 0) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return readPpm(bytes);
}

}  // namespace velmora::test
