#pragma once

#include <string>

namespace velmora {

// What to tell a user whose session does not let the program post input, in the words
// of that session: each backend says what its own session needs.
struct TrustAdvice {
    std::string startupLine;  // standard output at start-up, without the line feed
    std::string menuTitle;    // the menu row that leads to the help page

    friend bool operator==(const TrustAdvice&, const TrustAdvice&) = default;
};

// Whether this process may post synthetic input. With prompt set, the platform may
// ask the user to grant it where the session has a way to.
class Trust {
public:
    virtual ~Trust() = default;
    virtual bool isTrusted(bool prompt) = 0;
    virtual TrustAdvice advice() const = 0;
};

}  // namespace velmora
