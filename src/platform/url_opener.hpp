#pragma once

#include <string>

namespace velmora {

// Hands a link to the desktop, which opens it in the application meant for it.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void openUrl(const std::string& url) = 0;
};

}  // namespace velmora
