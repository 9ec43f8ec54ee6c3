/*
 * Takes the written bytes and the writer's object path out of a D-Bus message by moving its read
 * position forward, so each step must consume exactly what it entered. readWriteValue walks the
 * option dictionary and gives each entry it does not want to skipVariant, which leaves the
 * position just past that variant.
 */
#include "platform/linux/bluez/write_value_call.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::linux_platform {
namespace {

template <typename Value>
void skipOne(sdbus::Message& message) {
    Value ignored{};
    message >> ignored;
}

// Steps over a variant holding `contents` at the read position: a value of a basic type
// is read in place; anything else is read as a whole variant, which copies it.
void skipVariant(sdbus::Message& message, const std::string& contents) {
    // Each letter here is handled by the switch below, with 'g' as its default: "q" is read as one
    // uint16, while "ay" has two letters and is read as a whole variant.
    static constexpr std::string_view kBasic = "ybnqiuxtdsog";
    if (contents.size() != 1 || kBasic.find(contents[0]) == std::string_view::npos) {
        sdbus::Variant ignored;
        message >> ignored;
        return;
    }
    message.enterVariant(contents);
    switch (contents[0]) {
        case 'y': skipOne<std::uint8_t>(message); break;
        case 'b': skipOne<bool>(message); break;
        case 'n': skipOne<std::int16_t>(message); break;
        case 'q': skipOne<std::uint16_t>(message); break;
        case 'i': skipOne<std::int32_t>(message); break;
        case 'u': skipOne<std::uint32_t>(message); break;
        case 'x': skipOne<std::int64_t>(message); break;
        case 't': skipOne<std::uint64_t>(message); break;
        case 'd': skipOne<double>(message); break;
        case 's': skipOne<std::string>(message); break;
        case 'o': skipOne<sdbus::ObjectPath>(message); break;
        default: skipOne<sdbus::Signature>(message); break;
    }
    message.exitVariant();
}

}  // namespace

WriteValueCall readWriteValue(sdbus::Message& call) {
    WriteValueCall read;
    call >> read.value;
    if (!call.enterContainer("{sv}")) return read;
    while (call.enterDictEntry("sv")) {
        std::string key;
        call >> key;
        std::string type;
        std::string contents;
        call.peekType(type, contents);
        // The type is checked first because entering a variant as "o" fails when it holds
        // something else. If the key comes twice, the last path wins.
        if (key == "device" && contents == "o") {
            call.enterVariant("o");
            sdbus::ObjectPath device;
            call >> device;
            read.device = std::move(device);
            call.exitVariant();
        } else {
            skipVariant(call, contents);
        }
        call.exitDictEntry();
    }
    // Running out of entries left the message in its false state, which ended the loop; that is
    // cleared before the array is closed.
    call.clearFlags();
    call.exitContainer();
    return read;
}

}  // namespace velmora::linux_platform
