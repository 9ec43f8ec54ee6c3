#pragma once

#include <string>

namespace velmora {

// The user's persistent settings: doubles and booleans under text keys.
// A key that is present but does not hold a number reads as 0 (false).
class DefaultsStore {
public:
    virtual ~DefaultsStore() = default;
    virtual bool contains(const std::string& key) const = 0;
    virtual double doubleValue(const std::string& key) const = 0;
    virtual bool boolValue(const std::string& key) const = 0;
    // The value as the store holds it, for telling the user; empty when absent.
    virtual std::string text(const std::string& key) const = 0;
    virtual void setDouble(const std::string& key, double value) = 0;
    virtual void setBool(const std::string& key, bool value) = 0;
};

}  // namespace velmora
