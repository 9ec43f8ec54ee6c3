#include "support/screenshot.hpp"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/child_process.hpp"

namespace velmora::test {

namespace {
constexpr double kGrimTimeout = 10;  // s
}

std::uint32_t Picture::at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return std::uint32_t{rgb[i]} << 16 | std::uint32_t{rgb[i + 1]} << 8 | rgb[i + 2];
}

std::optional<Picture::Box> Picture::boundsOfAllBut(std::uint32_t colour, int rows) const {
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

std::optional<Picture> readPpm(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string magic;
    int width = 0, height = 0, most = 0;
    if (!(in >> magic >> width >> height >> most) || magic != "P6" || most != 255 || width <= 0 || height <= 0)
        return std::nullopt;
    in.get();  // the one whitespace before the pixels
    Picture picture{width, height, {}};
    const std::size_t size = static_cast<std::size_t>(width) * height * 3;
    const auto start = static_cast<std::size_t>(in.tellg());
    if (bytes.size() < start + size) return std::nullopt;
    picture.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                       bytes.begin() + static_cast<std::ptrdiff_t>(start + size));
    return picture;
}

std::optional<Picture> grimScreenshot(const std::string& display, const std::string& output) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("velmora-shot-" + std::to_string(getpid()) + "-" + output + ".ppm");
    ChildProcess grim({"env", "WAYLAND_DISPLAY=" + display, "grim", "-t", "ppm", "-o", output, path.string()});
    if (grim.waitForExit(kGrimTimeout) != 0) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return readPpm(bytes);
}

}  // namespace velmora::test
