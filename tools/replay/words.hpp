#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::replay {

// One script line split at blanks, with checked conversions that throw ScriptError.
class Words {
public:
    explicit Words(std::string_view line);

    bool empty() const { return words_.empty(); }
    std::size_t size() const { return words_.size(); }
    const std::string& operator[](std::size_t i) const { return words_[i]; }
    const std::vector<std::string>& all() const { return words_; }
    // The text after the first `skip` words, as written.
    std::string rest(std::size_t skip) const;

    void expectCount(std::size_t min, std::size_t max) const;
    double number(std::size_t i) const;
    long long integer(std::size_t i) const;
    bool yesNo(std::size_t i) const;

private:
    std::string line_;
    std::vector<std::string> words_;
    std::vector<std::size_t> starts_;
};

// Hex bytes such as 00d007; throws ScriptError when malformed.
std::vector<std::uint8_t> hexBytes(const std::string& text);

}  // namespace velmora::replay
