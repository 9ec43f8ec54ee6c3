/*
 * Creates the About dialog at the first show() and keeps it for later calls, which change only the
 * credits text before bringing the window up again. build() sets dialog_ and credits_ together, so
 * credits_ is valid whenever dialog_ is set. The labels, layout and buttons belong to the dialog
 * through Qt's parent links and go when it is destroyed.
 */
#include "platform/linux/qt/qt_about_window.hpp"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/linux/qt/app_icon.hpp"

namespace velmora::linux_platform {

namespace {

constexpr int kIconSide = 64;          // pixels
constexpr double kTitleScale = 1.3;    // of the general font
constexpr double kSmallScale = 0.85;   // of the general font, where the desktop names no small font

QFont smallFont() {
    const QFont general = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QFont small = QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
    // A smallest font that is no smaller than the general one is scaled from it: 10 points give
    // 8.5.
    if (small.pointSizeF() >= general.pointSizeF()) small.setPointSizeF(general.pointSizeF() * kSmallScale);
    return small;
}

QLabel* centred(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

}  // namespace

QtAboutWindow::QtAboutWindow(std::string name, std::string version)
    : name_(std::move(name)), version_(std::move(version)) {}

// Defined here, where QDialog is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
QtAboutWindow::~QtAboutWindow() = default;

void QtAboutWindow::build() {
    dialog_ = std::make_unique<QDialog>();
    const QString name = QString::fromStdString(name_);
    dialog_->setWindowTitle(QStringLiteral("About ") + name);
    dialog_->setWindowIcon(applicationIcon());

    auto* layout = new QVBoxLayout(dialog_.get());
    auto* icon = centred({}, dialog_.get());
    icon->setPixmap(applicationIcon().pixmap(kIconSide, kIconSide));
    layout->addWidget(icon);

    auto* title = centred(name, dialog_.get());
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * kTitleScale);
    title->setFont(titleFont);
    layout->addWidget(title);

    layout->addWidget(centred(QStringLiteral("Version ") + QString::fromStdString(version_), dialog_.get()));

    credits_ = centred({}, dialog_.get());
    credits_->setFont(smallFont());
    layout->addWidget(credits_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog_.get());
    // The Close button has the reject role, so its click arrives as rejected; without this
    // connection it would do nothing.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog_.get(), &QDialog::close);
    layout->addWidget(buttons);
    // The dialog follows its layout's size hint, growing or shrinking with the credits, and the
    // user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void QtAboutWindow::show(const std::string& credits) {
    if (!dialog_) build();
    credits_->setText(QString::fromStdString(credits));
    dialog_->show();
    // show() changes nothing for a dialog already open behind other windows, so it is raised and
    // asks for the focus as well.
    dialog_->raise();
    dialog_->activateWindow();
}

}  // namespace velmora::linux_platform
