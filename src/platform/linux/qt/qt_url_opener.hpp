#pragma once

#include "platform/url_opener.hpp"

namespace velmora::linux_platform {

// Opens links with the desktop's handler for them (xdg-open and its kin). Main thread.
class QtUrlOpener final : public UrlOpener {
public:
    void openUrl(const std::string& url) override;
};

}  // namespace velmora::linux_platform
