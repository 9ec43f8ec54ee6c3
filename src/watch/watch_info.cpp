#include "watch/watch_info.hpp"

#include <cstdlib>
#include <limits>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>
#include <utf8proc.h>

namespace velmora {
namespace {

using Json = nlohmann::json;

// NFC of a UTF-8 text; nothing when the text is not valid UTF-8. Takes the length
// explicitly so that an embedded NUL does not cut the text short.
std::optional<std::string> composed(std::string_view text) {
    utf8proc_uint8_t* out = nullptr;
    const utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                     static_cast<utf8proc_ssize_t>(text.size()), &out,
                     static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(out, &std::free);
    if (length < 0) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(length));
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    const auto composedA = composed(a);
    const auto composedB = composed(b);
    return composedA && composedB && *composedA == *composedB;
}

const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> text(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// Only numbers the parser reads as integers count: 80.0 and 8e1 are floating point to it.
std::optional<std::int64_t> wholeNumber(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr) return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    return std::nullopt;
}

std::optional<bool> flag(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

std::optional<WatchInfo> decode(std::span<const std::uint8_t> bytes) {
    // The parser rejects ill-formed UTF-8 and unpaired surrogate escapes, so every
    // text that reaches the record is valid UTF-8.
    const Json root = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (!root.is_object()) return std::nullopt;

    auto model = text(root, "model");
    if (!model) return std::nullopt;
    auto os = text(root, "os");
    if (!os) return std::nullopt;
    const auto battery = wholeNumber(root, "battery");
    if (!battery) return std::nullopt;
    const auto charging = flag(root, "charging");
    if (!charging) return std::nullopt;
    auto name = text(root, "name");
    if (!name) return std::nullopt;

    return WatchInfo{std::move(*model), std::move(*os), *battery, *charging, std::move(*name)};
}

}  // namespace

bool operator==(const WatchInfo& a, const WatchInfo& b) {
    return a.battery == b.battery && a.charging == b.charging &&
           canonicallyEqual(a.model, b.model) && canonicallyEqual(a.os, b.os) &&
           canonicallyEqual(a.name, b.name);
}

std::optional<WatchInfo> decodeWatchInfo(std::span<const std::uint8_t> json) noexcept {
    try {
        return decode(json);
    } catch (...) {
        // Out of memory is the only thing left that can throw here; treat it as undecodable.
        return std::nullopt;
    }
}

}  // namespace velmora
