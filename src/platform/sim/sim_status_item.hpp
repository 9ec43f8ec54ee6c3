#pragma once

#include <optional>
#include <span>
#include <string>

#include "platform/sim/sim_recorder.hpp"
#include "platform/status_item.hpp"

namespace velmora::sim {

// A status item whose icon a test reads and whose menu a test or a script opens and
// chooses from, as a person would with the mouse.
class SimStatusItem final : public StatusItem, private StatusButton {
public:
    struct Icon {
        std::optional<std::string> symbol;  // nothing while the image is cleared
        bool dimmed = false;
        friend bool operator==(const Icon&, const Icon&) = default;
    };

    explicit SimStatusItem(SimRecorder& recorder) : recorder_(recorder) {}

    std::optional<SymbolImage> symbolImage(const std::string& name,
                                           const std::string& accessibilityDescription) override;
    StatusButton* button() override { return hasButton_ ? this : nullptr; }
    void setMenuDelegate(MenuDelegate* delegate) override { delegate_ = delegate; }

    // How the platform behaves.
    void setHasButton(bool hasButton) { hasButton_ = hasButton; }
    void setSymbolsAvailable(bool available) { symbolsAvailable_ = available; }

    const std::optional<SymbolImage>& image() const { return image_; }
    bool dimmed() const { return dimmed_; }
    Icon icon() const;

    // Opens the menu: the delegate builds it afresh. The result stays valid until the
    // next opening.
    const Menu& open();
    // Opens the menu and records a `menu` observation of it.
    void openAndObserve();
    // Opens the menu and chooses the item reached by these titles (a submenu's title,
    // then its item's). Returns why it could not: a missing or disabled item, or a path
    // that ends on a submenu.
    std::optional<std::string> choose(std::span<const std::string> path);

    // The observation forms: the items of a menu, and the icon as {symbol, dimmed}.
    static SimRecorder::Observation describe(const Menu& menu);
    SimRecorder::Observation describeIcon() const;

private:
    void setImage(std::optional<SymbolImage> image) override { image_ = std::move(image); }
    void setAppearsDisabled(bool dimmed) override { dimmed_ = dimmed; }

    SimRecorder& recorder_;
    MenuDelegate* delegate_ = nullptr;
    bool hasButton_ = true;
    bool symbolsAvailable_ = true;
    std::optional<SymbolImage> image_;
    bool dimmed_ = false;
    Menu menu_;
};

}  // namespace velmora::sim
