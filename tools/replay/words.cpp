/*
 * Splits a script line at blanks once, in the constructor, and keeps both the words and their
 * start offsets. The conversions then read words by index and throw ScriptError quoting the
 * offending text, while the offsets let the tail of the line be recovered with its original
 * spacing.
 */
#include "words.hpp"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "script_error.hpp"

namespace velmora::replay {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

Words::Words(std::string_view line) : line_(line) {
    std::size_t i = 0;
    while (i < line_.size()) {
        while (i < line_.size() && blank(line_[i])) ++i;
        // Trailing blanks end here, so no empty word is stored.
        if (i == line_.size()) break;
        const std::size_t start = i;
        while (i < line_.size() && !blank(line_[i])) ++i;
        // Kept in step with words_: entry i of both describes the same word.
        starts_.push_back(start);
        words_.push_back(line_.substr(start, i - start));
    }
}

// For "say  a  b ", rest(1) starts at offset 5 and gives "a  b": inner blanks stay, trailing ones
// go.
std::string Words::rest(std::size_t skip) const {
    if (skip >= words_.size()) return {};
    std::string text = line_.substr(starts_[skip]);
    while (!text.empty() && blank(text.back())) text.pop_back();
    return text;
}

void Words::expectCount(std::size_t min, std::size_t max) const {
    // The first word is the command and isn't counted, so the line must hold at least one word.
    const std::size_t arguments = words_.size() - 1;
    if (arguments < min || arguments > max) {
        if (min == max) {
            throw ScriptError("'" + words_[0] + "' takes " + std::to_string(min) + " argument" +
                              (min == 1 ? "" : "s") + ", got " + std::to_string(arguments));
        }
        throw ScriptError("'" + words_[0] + "' takes " + std::to_string(min) + " to " +
                          std::to_string(max) + " arguments, got " + std::to_string(arguments));
    }
}

double Words::number(std::size_t i) const {
    const std::string& w = words_.at(i);
    char* end = nullptr;
    const double value = std::strtod(w.c_str(), &end);
    // The end check rejects trailing text such as "12px"; isfinite rejects "inf", "nan" and
    // overflow such as "1e999".
    if (w.empty() || end != w.c_str() + w.size() || !std::isfinite(value)) {
        throw ScriptError("'" + w + "' is not a number");
    }
    return value;
}

long long Words::integer(std::size_t i) const {
    const std::string& w = words_.at(i);
    char* end = nullptr;
    const long long value = std::strtoll(w.c_str(), &end, 10);
    if (w.empty() || end != w.c_str() + w.size()) throw ScriptError("'" + w + "' is not a whole number");
    return value;
}

bool Words::yesNo(std::size_t i) const {
    const std::string& w = words_.at(i);
    if (w == "yes") return true;
    if (w == "no") return false;
    throw ScriptError("'" + w + "' is neither yes nor no");
}

std::vector<std::uint8_t> hexBytes(const std::string& text) {
    if (text.size() % 2 != 0) throw ScriptError("'" + text + "' is not whole hex bytes");
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        // Checked before std::stoi, which would accept "+5" or stop early at "5g". "00d007" yields
        // 0, 208, 7.
        if (!std::isxdigit(static_cast<unsigned char>(text[i])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
            throw ScriptError("'" + text + "' is not hex bytes");
        }
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

}  // namespace velmora::replay
