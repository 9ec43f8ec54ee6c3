#pragma once

#include <memory>

#include "platform/linux/wayland/wayland_pointer_device.hpp"

struct org_kde_kwin_fake_input;

namespace velmora::linux_platform {

class WaylandConnection;

// KWin's fake input, authenticated once with the program's name and why it asks. KWin
// offers it only to a program named by an installed desktop entry that lists it in
// X-KDE-Wayland-Interfaces. Motion is absolute in logical layout coordinates; scroll is
// a plain axis value (KWin has no wheel steps here).
class KwinFakeInput final : public WaylandPointerDevice {
public:
    // Nothing when KWin does not offer org_kde_kwin_fake_input to this program.
    static std::unique_ptr<KwinFakeInput> create(WaylandConnection& connection);
    ~KwinFakeInput() override;
    KwinFakeInput(const KwinFakeInput&) = delete;
    KwinFakeInput& operator=(const KwinFakeInput&) = delete;

    void moveTo(Point at, Rect layoutBox) override;
    void button(std::uint32_t code, bool pressed) override;
    void wheel(std::int32_t stepsUp) override;
    void frame() override {}  // each request stands alone

private:
    explicit KwinFakeInput(org_kde_kwin_fake_input* input) : input_(input) {}
    org_kde_kwin_fake_input* input_;
};

}  // namespace velmora::linux_platform
