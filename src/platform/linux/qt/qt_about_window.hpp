#pragma once

#include <memory>
#include <string>

#include "platform/about_window.hpp"

class QDialog;
class QLabel;

namespace velmora::linux_platform {

// A small dialog with the program's icon, name, version and the credits line in the
// desktop's small font. One dialog, shown again and raised at each call. Main thread,
// with the application object.
class QtAboutWindow final : public AboutWindow {
public:
    QtAboutWindow(std::string name, std::string version);
    ~QtAboutWindow() override;
    QtAboutWindow(const QtAboutWindow&) = delete;
    QtAboutWindow& operator=(const QtAboutWindow&) = delete;

    void show(const std::string& credits) override;

    // Nothing until first shown.
    QDialog* dialog() const { return dialog_.get(); }

private:
    void build();

    std::string name_;
    std::string version_;
    std::unique_ptr<QDialog> dialog_;
    QLabel* credits_ = nullptr;
};

}  // namespace velmora::linux_platform
