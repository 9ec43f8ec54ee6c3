#pragma once

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/screens.hpp"

namespace velmora::sim {

// Screens that a test or a script sets: one 1440 × 900 screen without a camera housing
// until told otherwise. The first screen is the main one unless setMainScreen says.
class SimScreens final : public Screens {
public:
    std::vector<ScreenInfo> screens() const override { return screens_; }

    std::optional<ScreenInfo> mainScreen() const override {
        if (mainChosen_) return main_ ? screen(*main_) : std::nullopt;
        if (screens_.empty()) return std::nullopt;
        return screens_.front();
    }

    std::optional<ScreenInfo> screen(ScreenId id) const override {
        auto it = std::ranges::find(screens_, id, &ScreenInfo::id);
        if (it == screens_.end()) return std::nullopt;
        return *it;
    }

    void clear() { screens_.clear(); }

    // Appends a screen; the auxiliary areas span the top inset band at either edge.
    ScreenId add(Rect frame, double topInset = 0, std::optional<double> auxLeftWidth = {},
                 std::optional<double> auxRightWidth = {}) {
        ScreenInfo info{nextId_++, frame, topInset, {}, {}};
        if (auxLeftWidth) {
            info.auxiliaryTopLeftArea = Rect{frame.x, frame.maxY() - topInset, *auxLeftWidth, topInset};
        }
        if (auxRightWidth) {
            info.auxiliaryTopRightArea =
                Rect{frame.maxX() - *auxRightWidth, frame.maxY() - topInset, *auxRightWidth, topInset};
        }
        screens_.push_back(info);
        return info.id;
    }

    // Moves or resizes a screen, as a change of arrangement or resolution would.
    void setFrame(ScreenId id, Rect frame) {
        auto it = std::ranges::find(screens_, id, &ScreenInfo::id);
        if (it != screens_.end()) it->frame = frame;
    }

    // Names the main screen; nothing makes the system name none.
    void setMainScreen(std::optional<ScreenId> id) {
        mainChosen_ = true;
        main_ = id;
    }

private:
    ScreenId nextId_ = 2;
    std::vector<ScreenInfo> screens_{{1, {0, 0, 1440, 900}, 0, {}, {}}};
    bool mainChosen_ = false;
    std::optional<ScreenId> main_;
};

}  // namespace velmora::sim
