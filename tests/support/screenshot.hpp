#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test {

// An RGB picture of one output, in its buffer's pixels.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // rows top down, three bytes a pixel

    std::uint32_t at(int x, int y) const;  // 0xRRGGBB
    // The smallest rectangle holding every pixel of the top `rows` that is not `colour`;
    // none when all are.
    struct Box {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    std::optional<Box> boundsOfAllBut(std::uint32_t colour, int rows) const;
    // The part inside `box`, which must lie within the picture.
    Picture cropped(const Box& box) const;
};

// "W x H at X, Y", or "nothing", for a test's failure message.
std::string described(const std::optional<Picture::Box>& box);

// One output of the wlroots compositor at `display` (a socket path), through grim.
// Nothing when grim fails.
std::optional<Picture> grimScreenshot(const std::string& display, const std::string& output);

// One output of the KWin whose session bus is at `busAddress`, through its ScreenShot2 call,
// at the output's own resolution. Nothing when KWin refuses or fails.
std::optional<Picture> kwinScreenshot(const std::string& busAddress, const std::string& output);

// The part `box` of the root window of the X server at `displayName`, in its pixels.
// Nothing when the server cannot be read.
std::optional<Picture> xScreenshot(const std::string& displayName, const Picture::Box& box);

// A binary PPM (P6, 255) as grim writes it; nothing when it is not one.
std::optional<Picture> readPpm(const std::string& bytes);
std::string ppm(const Picture& picture);

}  // namespace velmora::test
