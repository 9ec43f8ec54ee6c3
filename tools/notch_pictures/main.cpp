// Writes an SVG picture of the notch panel in each mode, as the recording canvas saw it
// drawn, so that the layout can be looked at without a display.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>
#include <system_error>

#include "notch/notch_controller.hpp"
#include "notch_pictures.hpp"
#include "svg_drawing.hpp"

namespace {

constexpr const char* kUsage =
    "usage: velmora-notch-pictures DIRECTORY\n"
    "Writes notch-collapsed.svg, notch-toast.svg, notch-expanded.svg, notch-pinned.svg and\n"
    "notch-question.svg (a pairing question with its answers)\n"
    "into DIRECTORY (made if missing). Symbols show as their boxes, named in tooltips.\n";

}  // namespace

// Exits with 0 for success or help, 2 for wrong arguments and 1 when a directory or file cannot be
// made.
int main(int argc, char** argv) {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    // A leading dash is refused, so a mistyped option does not become a directory of that name.
    if (argc != 2 || std::string_view(argv[1]).starts_with('-')) {
        std::cerr << kUsage;
        return 2;
    }
    const std::filesystem::path directory = argv[1];
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    // Only `error` tells of a failure: create_directories also returns false when the directory
    // already exists.
    if (error) {
        std::cerr << "velmora-notch-pictures: cannot make " << directory.string() << ": " << error.message() << "\n";
        return 1;
    }
    for (const velmora::NotchPicture& picture : velmora::notchPictures()) {
        const std::filesystem::path file = directory / ("notch-" + picture.name + ".svg");
        std::ofstream out(file, std::ios::binary);
        out << velmora::svgDrawing(picture.ops, velmora::NotchController::kPanelSize);
        // Closing flushes the buffer, so the test below catches a failed open, a failed write and
        // a disk that filled up at the end.
        out.close();
        if (!out) {
            std::cerr << "velmora-notch-pictures: cannot write " << file.string() << ": " << std::strerror(errno)
                      << "\n";
            return 1;
        }
        // Printed once the file is complete. After a failure the pictures already written stay.
        std::cout << file.string() << "\n";
    }
    return 0;
}
