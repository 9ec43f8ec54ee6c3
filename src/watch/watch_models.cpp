/*
 * Turns the model identifier and OS text a watch reports into the texts shown for it. Each text
 * function looks the identifier up in one compile-time table and builds a new string from the row
 * it finds. An identifier outside the table is not an error: the name and system fall back to
 * fixed texts, and the variant counts as empty. The table's size and the uniqueness of its
 * identifiers are checked while compiling, so an edit that breaks either stops the build.
 */
#include "watch/watch_models.hpp"

#include <array>
#include <cstddef>

namespace velmora {
namespace {

constexpr std::string_view kUnlistedName = "Apple Watch";
// Same as the default of WatchModel::systemName, so an unlisted watch with os "12.0" reads
// "watchOS 12.0", just as a listed one would.
constexpr std::string_view kUnlistedSystem = "watchOS";
constexpr std::string_view kSeparator = " \u00B7 ";
constexpr std::string_view kVariantSeparator = ", ";

// Constant-initialised: nothing is built at run time, so concurrent first uses are safe.
constexpr std::array kModels = std::to_array<WatchModel>({
    {"Watch1,1", "Apple Watch (1st generation)", "38mm"},
    {"Watch1,2", "Apple Watch (1st generation)", "42mm"},
    {"Watch2,3", "Apple Watch Series 2", "38mm"},
    {"Watch2,4", "Apple Watch Series 2", "42mm"},
    {"Watch2,6", "Apple Watch Series 1", "38mm"},
    {"Watch2,7", "Apple Watch Series 1", "42mm"},
    {"Watch3,1", "Apple Watch Series 3", "GPS + Cellular, 38mm"},
    {"Watch3,2", "Apple Watch Series 3", "GPS + Cellular, 42mm"},
    {"Watch3,3", "Apple Watch Series 3", "GPS, 38mm"},
    {"Watch3,4", "Apple Watch Series 3", "GPS, 42mm"},
    {"Watch4,1", "Apple Watch Series 4", "GPS, 40mm"},
    {"Watch4,2", "Apple Watch Series 4", "GPS, 44mm"},
    {"Watch4,3", "Apple Watch Series 4", "GPS + Cellular, 40mm"},
    {"Watch4,4", "Apple Watch Series 4", "GPS + Cellular, 44mm"},
    {"Watch5,1", "Apple Watch Series 5", "GPS, 40mm"},
    {"Watch5,2", "Apple Watch Series 5", "GPS, 44mm"},
    {"Watch5,3", "Apple Watch Series 5", "GPS + Cellular, 40mm"},
    {"Watch5,4", "Apple Watch Series 5", "GPS + Cellular, 44mm"},
    {"Watch5,9", "Apple Watch SE (1st generation)", "GPS, 40mm"},
    {"Watch5,10", "Apple Watch SE (1st generation)", "GPS, 44mm"},
    {"Watch5,11", "Apple Watch SE (1st generation)", "GPS + Cellular, 40mm"},
    {"Watch5,12", "Apple Watch SE (1st generation)", "GPS + Cellular, 44mm"},
    {"Watch6,1", "Apple Watch Series 6", "GPS, 40mm"},
    {"Watch6,2", "Apple Watch Series 6", "GPS, 44mm"},
    {"Watch6,3", "Apple Watch Series 6", "GPS + Cellular, 40mm"},
    {"Watch6,4", "Apple Watch Series 6", "GPS + Cellular, 44mm"},
    {"Watch6,6", "Apple Watch Series 7", "GPS, 41mm"},
    {"Watch6,7", "Apple Watch Series 7", "GPS, 45mm"},
    {"Watch6,8", "Apple Watch Series 7", "GPS + Cellular, 41mm"},
    {"Watch6,9", "Apple Watch Series 7", "GPS + Cellular, 45mm"},
    {"Watch6,10", "Apple Watch SE (2nd generation)", "GPS, 40mm"},
    {"Watch6,11", "Apple Watch SE (2nd generation)", "GPS, 44mm"},
    {"Watch6,12", "Apple Watch SE (2nd generation)", "GPS + Cellular, 40mm"},
    {"Watch6,13", "Apple Watch SE (2nd generation)", "GPS + Cellular, 44mm"},
    {"Watch6,14", "Apple Watch Series 8", "GPS, 41mm"},
    {"Watch6,15", "Apple Watch Series 8", "GPS, 45mm"},
    {"Watch6,16", "Apple Watch Series 8", "GPS + Cellular, 41mm"},
    {"Watch6,17", "Apple Watch Series 8", "GPS + Cellular, 45mm"},
    {"Watch6,18", "Apple Watch Ultra", "GPS + Cellular, 49mm"},
    {"Watch7,1", "Apple Watch Series 9", "GPS, 41mm"},
    {"Watch7,2", "Apple Watch Series 9", "GPS, 45mm"},
    {"Watch7,3", "Apple Watch Series 9", "GPS + Cellular, 41mm"},
    {"Watch7,4", "Apple Watch Series 9", "GPS + Cellular, 45mm"},
    {"Watch7,5", "Apple Watch Ultra 2", "GPS + Cellular, 49mm"},
    {"Watch7,8", "Apple Watch Series 10", "GPS, 42mm"},
    {"Watch7,9", "Apple Watch Series 10", "GPS, 46mm"},
    {"Watch7,10", "Apple Watch Series 10", "GPS + Cellular, 42mm"},
    {"Watch7,11", "Apple Watch Series 10", "GPS + Cellular, 46mm"},
    {"Watch7,12", "Apple Watch Ultra 3", "GPS + Cellular, 49mm"},
    {"Watch7,13", "Apple Watch SE 3", "GPS, 40mm"},
    {"Watch7,14", "Apple Watch SE 3", "GPS, 44mm"},
    {"Watch7,15", "Apple Watch SE 3", "GPS + Cellular, 40mm"},
    {"Watch7,16", "Apple Watch SE 3", "GPS + Cellular, 44mm"},
    {"Watch7,17", "Apple Watch Series 11", "GPS, 42mm"},
    {"Watch7,18", "Apple Watch Series 11", "GPS, 46mm"},
    {"Watch7,19", "Apple Watch Series 11", "GPS + Cellular, 42mm"},
    {"Watch7,20", "Apple Watch Series 11", "GPS + Cellular, 46mm"},
    {"Watch8,1", "Apple Watch Ultra 4", "GPS + Cellular, 49mm"},
    {"Watch8,2", "Apple Watch Series 12", "GPS, 42mm"},
    {"Watch8,3", "Apple Watch Series 12", "GPS, 46mm"},
    {"Watch8,4", "Apple Watch Series 12", "GPS + Cellular, 42mm"},
    {"Watch8,5", "Apple Watch Series 12", "GPS + Cellular, 46mm"},
    // The web page that plays the watch on a phone: its os text names the system and the
    // browser ("Android 14 · Chrome 156").
    {"Web1,1", "Phone (web page)", "", ""},
});

// Compares each pair once, starting j after i so that no row meets itself. find() returns the
// first match, so a repeated identifier would leave the later row unreachable.
constexpr bool identifiersAreUnique() {
    for (std::size_t i = 0; i < kModels.size(); ++i) {
        for (std::size_t j = i + 1; j < kModels.size(); ++j) {
            if (kModels[i].identifier == kModels[j].identifier) return false;
        }
    }
    return true;
}
// Adding or removing a row means changing this number too, which makes an accidental loss show up
// at compile time.
static_assert(kModels.size() == 63);
static_assert(identifiersAreUnique());

// Matches the whole identifier byte for byte, so "watch7,5" finds nothing. The pointer refers into
// the constant table and stays valid; null means the identifier is not listed.
const WatchModel* find(std::string_view identifier) {
    for (const WatchModel& model : kModels) {
        if (model.identifier == identifier) return &model;
    }
    return nullptr;
}

// The first ", "-separated piece of the variant that is a case size ("44mm").
std::string_view caseSize(std::string_view variant) {
    // For "GPS + Cellular, 44mm" the first cut is at 14 and the piece "GPS + Cellular" fails the
    // test; dropping 14 + 2 characters leaves "44mm", which is returned.
    while (true) {
        const std::size_t cut = variant.find(kVariantSeparator);
        const std::string_view piece = variant.substr(0, cut);
        if (piece.ends_with("mm")) return piece;
        // This must come before remove_prefix, which needs a real position. An empty variant ends
        // here on the first pass with an empty result.
        if (cut == std::string_view::npos) return {};
        variant.remove_prefix(cut + kVariantSeparator.size());
    }
}

}  // namespace

std::span<const WatchModel> watchModels() { return kModels; }

std::string modelName(std::string_view identifier) {
    const WatchModel* model = find(identifier);
    return std::string(model != nullptr ? model->marketingName : kUnlistedName);
}

std::string systemVersion(const WatchInfo& info) {
    const WatchModel* model = find(info.model);
    const std::string_view system = model != nullptr ? model->systemName : kUnlistedSystem;
    // A listed model with an empty system name, such as Web1,1, keeps its os text whole; prefixing
    // would leave a leading space.
    return system.empty() ? info.os : std::string(system) + " " + info.os;
}

std::string detailLine(const WatchInfo& info) {
    const WatchModel* model = find(info.model);
    // An unlisted model has no size or radio to show, so its line is the system version alone.
    const std::string_view variant = model != nullptr ? model->variant : std::string_view{};

    std::string line;
    // Puts the separator before each part but the first, so a missing size or radio leaves no
    // stray dot.
    const auto append = [&line](std::string_view part) {
        if (!line.empty()) line += kSeparator;
        line += part;
    };
    if (const std::string_view size = caseSize(variant); !size.empty()) append(size);
    // Searched as a substring because the radio comes inside a longer piece, "GPS + Cellular".
    // Watch7,5 with os "11.2" thus gives "49mm · Cellular · watchOS 11.2".
    if (variant.find("Cellular") != std::string_view::npos) append("Cellular");
    append(systemVersion(info));
    return line;
}

}  // namespace velmora
