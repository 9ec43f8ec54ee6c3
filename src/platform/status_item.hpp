#pragma once

#include <optional>
#include <string>

#include "platform/menu.hpp"

namespace velmora {

// The image of a named symbol as the status item shows it.
struct SymbolImage {
    std::string symbol;
    std::string accessibilityDescription;
    // Drawn in the colour of the panel it sits on, so it follows light and dark looks.
    bool isTemplate = false;
    friend bool operator==(const SymbolImage&, const SymbolImage&) = default;
};

// Builds the menu each time it is about to open; nothing else rebuilds it.
class MenuDelegate {
public:
    virtual ~MenuDelegate() = default;
    virtual Menu menuNeedsUpdate() = 0;
};

// What shows the icon of a status item.
class StatusButton {
public:
    virtual ~StatusButton() = default;
    // Nothing clears the image.
    virtual void setImage(std::optional<SymbolImage> image) = 0;
    virtual void setAppearsDisabled(bool dimmed) = 0;
};

// The program's icon in the panel of status items, with its drop-down menu.
// Main thread only.
class StatusItem {
public:
    virtual ~StatusItem() = default;
    // The platform's symbol of that name, or nothing when it has no such symbol.
    virtual std::optional<SymbolImage> symbolImage(const std::string& name,
                                                   const std::string& accessibilityDescription) = 0;
    // Nothing when the item has no button to show its icon on.
    virtual StatusButton* button() = 0;
    // The delegate is asked for the whole menu at every opening; nullptr detaches it.
    virtual void setMenuDelegate(MenuDelegate* delegate) = 0;
};

}  // namespace velmora
