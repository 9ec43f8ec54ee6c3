/*
 * Finds a name for this machine in two stages: the machine-info file first, then the kernel.
 * localizedName reads the file under a size limit and passes the text to prettyHostName, which
 * picks one key out of the assignments that parseEnvironmentFile reports. A missing, oversized or
 * unhelpful file is not an error; it only leads on to kernelHostName. The parser works in one pass
 * over the characters, and nothing but the file's path is kept between calls.
 */
#include "platform/linux/base/linux_host_name.hpp"

#include <unistd.h>

#include <climits>
#include <fstream>

#include <utf8proc.h>

namespace velmora::linux_platform {
namespace {

// Far larger than any real machine-info; a bigger file is not read at all.
constexpr std::streamsize kMaxMachineInfoBytes = 64 * 1024;

// Walks one code point at a time. The remaining length bounds each step, so a sequence cut off at
// the end fails instead of being read past; empty text is valid.
bool isValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    auto left = static_cast<utf8proc_ssize_t>(text.size());
    while (left > 0) {
        utf8proc_int32_t codePoint = 0;
        const utf8proc_ssize_t used = utf8proc_iterate(bytes, left, &codePoint);
        if (used <= 0) return false;
        bytes += used;
        left -= used;
    }
    return true;
}

bool isNewline(char c) { return c == '\n' || c == '\r'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The parser of systemd's environment files (machine-info, os-release), reduced to
// what a reader needs: it calls assign(key, value) for each assignment in order.
template <typename Assign>
void parseEnvironmentFile(std::string_view text, Assign assign) {
    enum class State {
        preKey, key, preValue, value, valueEscape, singleQuoted, doubleQuoted,
        doubleQuotedEscape, comment, commentEscape,
    };
    State state = State::preKey;
    std::string key;
    std::string value;
    std::size_t keyEnd = 0;    // length of the key without trailing blanks
    std::size_t valueEnd = 0;  // length of the value without trailing unquoted blanks

    // Cuts key and value to their kept lengths before reporting them: "NAME  = a b  " gives "NAME"
    // and "a b". Both lengths must return to zero, since resize also grows a string: a leftover
    // valueEnd of 3 would turn a following "B=" into three NUL characters.
    auto finish = [&] {
        key.resize(keyEnd);
        value.resize(valueEnd);
        if (!key.empty()) assign(key, value);
        key.clear();
        value.clear();
        keyEnd = 0;
        valueEnd = 0;
    };
    // A character that does not count stays only if a counting one follows, so blanks inside a
    // value survive and those at its end are cut by finish.
    auto appendValue = [&](char c, bool counts) {
        value.push_back(c);
        if (counts) valueEnd = value.size();
    };

    for (char c : text) {
        switch (state) {
            case State::preKey:
                if (c == '#' || c == ';') {
                    state = State::comment;
                } else if (!isBlank(c) && !isNewline(c)) {
                    state = State::key;
                    key.push_back(c);
                    keyEnd = key.size();
                }
                break;
            case State::key:
                if (isNewline(c)) {  // a line without '=' assigns nothing
                    state = State::preKey;
                    key.clear();
                    keyEnd = 0;
                } else if (c == '=') {
                    state = State::preValue;
                } else {
                    key.push_back(c);
                    if (!isBlank(c)) keyEnd = key.size();
                }
                break;
            // Closing quotes lead back here too, so quoted pieces are joined and the blanks
            // between them dropped: "a" 'b' gives ab. Once unquoted text has begun, a quote is an
            // ordinary character.
            case State::preValue:
                if (isNewline(c)) {
                    state = State::preKey;
                    finish();
                } else if (c == '\'') {
                    state = State::singleQuoted;
                } else if (c == '"') {
                    state = State::doubleQuoted;
                } else if (c == '\\') {
                    state = State::valueEscape;
                } else if (!isBlank(c)) {
                    state = State::value;
                    appendValue(c, true);
                }
                break;
            case State::value:
                if (isNewline(c)) {
                    state = State::preKey;
                    finish();
                } else if (c == '\\') {
                    state = State::valueEscape;
                } else {
                    appendValue(c, !isBlank(c));
                }
                break;
            case State::valueEscape:
                // An escaped blank counts, so it is kept even at the end of the value.
                state = State::value;
                if (!isNewline(c)) appendValue(c, true);  // backslash-newline continues the line
                break;
            case State::singleQuoted:
                if (c == '\'')
                    state = State::preValue;
                else
                    appendValue(c, true);
                break;
            case State::doubleQuoted:
                if (c == '"')
                    state = State::preValue;
                else if (c == '\\')
                    state = State::doubleQuotedEscape;
                else
                    appendValue(c, true);
                break;
            case State::doubleQuotedEscape:
                state = State::doubleQuoted;
                // Only these four lose their backslash inside double quotes. Before a newline both
                // characters vanish; before anything else both stay.
                if (c == '"' || c == '\\' || c == '`' || c == '$') {
                    appendValue(c, true);
                } else if (!isNewline(c)) {
                    appendValue('\\', true);
                    appendValue(c, true);
                }
                break;
            case State::comment:
                if (c == '\\')
                    state = State::commentEscape;
                else if (isNewline(c))
                    state = State::preKey;
                break;
            case State::commentEscape:  // a backslash does not carry a comment over the line end
                state = isNewline(c) ? State::preKey : State::comment;
                break;
        }
    }
    // The last line may lack its newline. Once its '=' was read it still assigns, even with a
    // quote left open; a bare key or a comment does not.
    if (state != State::preKey && state != State::key && state != State::comment &&
        state != State::commentEscape)
        finish();
}

std::optional<std::string> kernelHostName() {
    char name[HOST_NAME_MAX + 1] = {};
    // One byte is held back from the zeroed buffer, so the name is terminated even if it was cut
    // short.
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return std::nullopt;
    return std::string(name);
}

}  // namespace

std::optional<std::string> prettyHostName(std::string_view machineInfo) {
    std::optional<std::string> pretty;
    parseEnvironmentFile(machineInfo, [&](const std::string& key, const std::string& value) {
        if (key != "PRETTY_HOSTNAME") return;
        // An empty assignment withdraws an earlier name, while one that is not valid UTF-8 is
        // passed over and leaves the earlier name in place.
        if (value.empty())
            pretty.reset();
        else if (isValidUtf8(value))
            pretty = value;
    });
    return pretty;
}

LinuxHostName::LinuxHostName(std::string machineInfoPath)
    : machineInfoPath_(std::move(machineInfoPath)) {}

std::optional<std::string> LinuxHostName::localizedName() const {
    std::ifstream file(machineInfoPath_, std::ios::binary);
    if (file) {
        // One byte beyond the limit tells a file of exactly 65536 bytes, which is accepted, from a
        // longer one.
        std::string text(static_cast<std::size_t>(kMaxMachineInfoBytes) + 1, '\0');
        file.read(text.data(), kMaxMachineInfoBytes + 1);
        // Reading a smaller file sets the stream's fail bit, so the count is what decides, not the
        // stream's state.
        const std::streamsize size = file.gcount();
        if (size <= kMaxMachineInfoBytes) {
            text.resize(static_cast<std::size_t>(size));
            if (auto pretty = prettyHostName(text)) return pretty;
        }
    }
    return kernelHostName();
}

}  // namespace velmora::linux_platform
