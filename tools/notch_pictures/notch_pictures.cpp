/*
 * Sets up the real notch controller on a simulated platform for each scene, lets its animations
 * run out in virtual time, and records what it draws. Each scene gets a fresh platform, so nothing
 * carries over from one picture to the next. The order within a scene matters: screen and mouse
 * come first, then the controller, then the change of state, then the time that lets it settle.
 */
#include "notch_pictures.hpp"

#include <functional>

#include "link/pairing_prompt.hpp"
#include "notch/notch_controller.hpp"
#include "platform/sim/sim_canvas.hpp"
#include "platform/sim/sim_platform.hpp"
#include "state/live.hpp"

namespace velmora {

namespace {

constexpr double kStart = 100;  // s
constexpr Rect kScreen{0, 0, 1512, 982};
constexpr Size kNotch{200, 32};
// Long enough for every spring to come to rest, short of a toast's end.
constexpr double kSettle = 1.5;  // s
static_assert(kSettle < Live::kToastDuration);

// One picture's starting point: `arrange` changes the live state after the controller has started,
// so the controller reacts to it as to a real event.
struct Scene {
    const char* name;
    // Where the mouse rests, in window-system space (y up).
    Point mouse;
    std::function<void(Live&)> arrange;
};

constexpr Point kMouseAway{300, 400};
// With y up, this is (756, 980): centred, and 2 points below the top edge, inside the 32-point
// notch.
constexpr Point kMouseOnNotch{kScreen.width / 2, kScreen.height - 2};

// Has the signature of Scene::arrange, so it serves as a scene itself as well as a first step in
// others.
void streaming(Live& live) {
    live.phase = Phase::live;
    live.watch = WatchInfo{"Watch7,5", "11.2", 64, true, "Evening Watch"};
    live.pointer = Point{0.62, 0.41};
    live.aimLeft = -12.4;
    live.aimUp = 5.8;
    live.rate = 60;
    live.clicks = 17;
}

NotchPicture draw(const Scene& scene) {
    sim::SimPlatform platform{kStart};
    platform.screens.clear();
    // The strip on each side of the notch: (1512 - 200) / 2 = 656 points.
    const double aux = (kScreen.width - kNotch.width) / 2;
    platform.screens.add(kScreen, kNotch.height, aux, aux);
    platform.mouse.set(scene.mouse);
    Live live{platform.mainQueue, platform.defaults};
    // So that a pairing question shows its answers.
    PairingPrompt prompt(live, platform.pairingAgent, platform.serialQueue, platform.mainQueue);
    NotchController controller(live,
                               NotchPlatform{platform.screens, platform.mouse, platform.hoverTimer,
                                             platform.panel, platform.scheduler, platform.mainQueue},
                               &prompt);
    // Runs what is already due at the start time before the scene changes anything.
    platform.scheduler.runDue();
    scene.arrange(live);
    // Virtual time, so the 1.5 s pass without waiting.
    platform.scheduler.advanceTo(kStart + kSettle);

    sim::SimCanvas canvas;
    platform.panel.render(canvas);
    const Size panel = NotchController::kPanelSize;
    const Size body = controller.body();
    // The body is centred across the panel and hangs from its top edge.
    return {scene.name, controller.mode(), {(panel.width - body.width) / 2, 0, body.width, body.height},
            canvas.ops()};
}

}  // namespace

std::vector<NotchPicture> notchPictures() {
    const Scene scenes[] = {
        {"collapsed", kMouseAway, [](Live&) {}},
        {"toast", kMouseAway,
         [](Live& live) {
             streaming(live);
             live.showToast(Toast::connected);
         }},
        {"expanded", kMouseOnNotch, streaming},
        {"pinned", kMouseAway,
         [](Live& live) {
             streaming(live);
             live.pinned = true;
         }},
        {"question", kMouseAway,
         [](Live& live) { live.pairing = PairingQuestion{1, "Evening Watch", "004821", true}; }},
    };
    std::vector<NotchPicture> pictures;
    for (const Scene& scene : scenes) pictures.push_back(draw(scene));
    return pictures;
}

}  // namespace velmora
