#include "platform/linux/qt/qt_status_item.hpp"

#include <functional>

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QSystemTrayIcon>

#include "platform/linux/qt/qt_menu.hpp"
#include "platform/linux/qt/symbols.hpp"

namespace velmora::linux_platform {

namespace {

// Calls back when the application's palette changes (a switch between light and dark).
class PaletteWatch final : public QObject {
public:
    explicit PaletteWatch(std::function<void()> changed) : changed_(std::move(changed)) {
        qGuiApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange) changed_();
        return false;
    }

private:
    std::function<void()> changed_;
};

}  // namespace

QtStatusItem::QtStatusItem()
    : menu_(std::make_unique<QMenu>()),
      popup_(std::make_unique<QMenu>()),
      tray_(std::make_unique<QSystemTrayIcon>()),
      paletteWatch_(std::make_unique<PaletteWatch>([this] { showIcon(); })) {
    for (QMenu* menu : {menu_.get(), popup_.get()}) {
        QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
            if (delegate_) fillMenu(*menu, delegate_->menuNeedsUpdate());
        });
    }
    tray_->setContextMenu(menu_.get());
    // Trays that only report a plain click get the menu from it too. That menu is always
    // a widget: the context menu may be exported over D-Bus, with its titles in that form.
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated, popup_.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger) popup_->popup(QCursor::pos());
                     });
}

QtStatusItem::~QtStatusItem() = default;

std::optional<SymbolImage> QtStatusItem::symbolImage(const std::string& name,
                                                     const std::string& accessibilityDescription) {
    if (!hasSymbol(name)) return std::nullopt;
    return SymbolImage{name, accessibilityDescription, false};
}

void QtStatusItem::setMenuDelegate(MenuDelegate* delegate) { delegate_ = delegate; }

void QtStatusItem::setImage(std::optional<SymbolImage> image) {
    image_ = std::move(image);
    showIcon();
}

void QtStatusItem::setAppearsDisabled(bool dimmed) {
    dimmed_ = dimmed;
    showIcon();
}

void QtStatusItem::showIcon() {
    if (!image_) {
        tray_->hide();
        tray_->setIcon({});
        return;
    }
    // A template follows the look of the panel it sits on; anything else stays black.
    const QColor color = image_->isTemplate ? QGuiApplication::palette().color(QPalette::WindowText)
                                            : QColor(Qt::black);
    tray_->setIcon(symbolIcon(image_->symbol, color, dimmed_ ? kDimmedOpacity : 1));
    tray_->setToolTip(QString::fromStdString(image_->accessibilityDescription));
    tray_->show();
}

}  // namespace velmora::linux_platform
