#pragma once

#include <memory>

#include "platform/status_item.hpp"

class QMenu;
class QObject;
class QSystemTrayIcon;

namespace velmora::linux_platform {

// The status item as a system tray icon (a StatusNotifierItem with its menu over D-Bus
// where the desktop hosts one, an XEmbed icon otherwise). The icon is the symbol in
// the palette's text colour, half transparent while dimmed; the menu is asked of the
// delegate each time it is about to show. Main thread, with the application object.
class QtStatusItem final : public StatusItem, private StatusButton {
public:
    static constexpr double kDimmedOpacity = 0.5;

    QtStatusItem();
    ~QtStatusItem() override;
    QtStatusItem(const QtStatusItem&) = delete;
    QtStatusItem& operator=(const QtStatusItem&) = delete;

    std::optional<SymbolImage> symbolImage(const std::string& name,
                                           const std::string& accessibilityDescription) override;
    StatusButton* button() override { return this; }
    void setMenuDelegate(MenuDelegate* delegate) override;

    QSystemTrayIcon& trayIcon() { return *tray_; }
    // The tray's context menu, and the one a plain click pops up.
    QMenu& menu() { return *menu_; }
    QMenu& popup() { return *popup_; }

private:
    void setImage(std::optional<SymbolImage> image) override;
    void setAppearsDisabled(bool dimmed) override;
    void showIcon();

    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QMenu> popup_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<QObject> paletteWatch_;
    MenuDelegate* delegate_ = nullptr;
    std::optional<SymbolImage> image_;
    bool dimmed_ = false;
};

}  // namespace velmora::linux_platform
