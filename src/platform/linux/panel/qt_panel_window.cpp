#include "platform/linux/panel/qt_panel_window.hpp"

#include <optional>
#include <utility>
#include <vector>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include "platform/linux/panel/panel_frames.hpp"
#include "platform/linux/qt/qt_screens.hpp"
#include "platform/linux/x11/x11_window_shape.hpp"

namespace velmora::linux_platform {

namespace {

// Whether a compositing manager runs is asked of the server at most this often: the
// answer costs a round trip, and managers come and go rarely.
constexpr int kCompositorCheckMs = 1000;

_XDisplay* x11Display() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

}  // namespace

class PanelWidget final : public QWidget {
public:
    PanelWidget() : display_(x11Display()), frames_([this] { frame(); }) {
        // Bypassing the window manager keeps the panel where it is put, on the top edge
        // and over any top bar, without a frame, focus or taskbar entry.
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                       Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint |
                       Qt::NoDropShadowWindowHint);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_X11DoNotAcceptFocus);
        setFocusPolicy(Qt::NoFocus);
        setWindowTitle(QStringLiteral("Velmora"));
    }

    void open(Rect frame, PanelContent& content) {
        content_ = &content;
        setGeometry(desktopRect(frame).toRect());
        winId();
        // Shaped before it is first mapped, so not one black frame shows.
        render();
        applyShapes();
        show();
        raise();
    }

    void setIgnoresMouseEvents(bool ignores) {
        ignores_ = ignores;
        if (!content_) return;
        applyInputShape();
        // Windows raised since may have covered it.
        if (!ignores) raise();
    }

    bool ignoresMouseEvents() const { return ignores_; }

    void setNeedsDisplay() { frames_.setNeedsDisplay(); }

    unsigned long nativeWindow() const { return content_ ? static_cast<unsigned long>(winId()) : 0; }

protected:
    // Shows the frame drawn last; Qt clips it to the part that needs it.
    void paintEvent(QPaintEvent*) override {
        if (!content_) return;
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, frames_.shown());
    }

    void mousePressEvent(QMouseEvent* event) override {
        pressed_ = !ignores_ && event->button() == Qt::LeftButton;
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!pressed_ || ignores_ || event->button() != Qt::LeftButton) return;
        pressed_ = false;
        const QPointF at = event->position();
        content_->click({at.x(), at.y()}, {static_cast<double>(width()), static_cast<double>(height())});
    }

private:
    // Draws the next frame and has the window show the pixels that changed. Small
    // changes thus cost small updates.
    void frame() {
        if (!content_) return;
        const QRect changed = render();
        applyShapes();
        // Most requests while the panel is collapsed change nothing it shows.
        if (!changed.isEmpty()) update(changed);
    }

    // Draws the next frame into our own image, whose opaque pixels make the window's
    // shapes; what changed from the frame shown (points), none when it is the same.
    QRect render() {
        const double ratio = devicePixelRatioF();
        const QRect changed = frames_.render(*content_, {static_cast<double>(width()), static_cast<double>(height())},
                                             (QSizeF(size()) * ratio).toSize(), ratio);
        if (changed.isEmpty()) return {};
        return QRectF(QPointF(changed.topLeft()) / ratio, QSizeF(changed.size()) / ratio).toAlignedRect();
    }

    void applyShapes() {
        if (!display_) return;
        const auto window = static_cast<unsigned long>(winId());
        if (!compositorChecked_.isValid() || compositorChecked_.hasExpired(kCompositorCheckMs)) {
            composited_ = compositorRunning(display_);
            compositorChecked_.start();
        }
        if (composited_) {
            if (bounding_) resetBoundingShape(display_, window);
            bounding_.reset();
        } else if (bounding_ != frames_.body()) {
            setWindowShape(display_, window, ShapeKind::bounding, frames_.body());
            bounding_ = frames_.body();
        }
        applyInputShape();
    }

    void applyInputShape() {
        if (!display_) return;
        std::vector<ShapeRect> wanted;
        if (!ignores_) wanted = frames_.body();
        if (input_ == wanted) return;
        setWindowShape(display_, static_cast<unsigned long>(winId()), ShapeKind::input, wanted);
        input_ = wanted;
    }

    _XDisplay* display_;
    PanelContent* content_ = nullptr;
    PanelFrames frames_;
    bool ignores_ = false;
    bool pressed_ = false;
    bool composited_ = false;
    QElapsedTimer compositorChecked_;
    // The shapes the window has now (no bounding shape while a compositor blends the
    // transparent pixels).
    std::optional<std::vector<ShapeRect>> bounding_;
    std::optional<std::vector<ShapeRect>> input_;
};

QtPanelWindow::QtPanelWindow() : widget_(std::make_unique<PanelWidget>()) {}

QtPanelWindow::~QtPanelWindow() = default;

void QtPanelWindow::open(Rect frame, PanelContent& content) { widget_->open(frame, content); }

void QtPanelWindow::setIgnoresMouseEvents(bool ignores) { widget_->setIgnoresMouseEvents(ignores); }

bool QtPanelWindow::ignoresMouseEvents() const { return widget_->ignoresMouseEvents(); }

void QtPanelWindow::setNeedsDisplay() { widget_->setNeedsDisplay(); }

unsigned long QtPanelWindow::nativeWindow() const { return widget_->nativeWindow(); }

}  // namespace velmora::linux_platform
