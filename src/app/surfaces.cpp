/*
 * Wires both surfaces to the Program's parts, then passes the card's visibility on to the
 * Receiver.
 */
#include "app/surfaces.hpp"

namespace velmora {

Surfaces::Surfaces(Program& program, ProgramPlatform programPlatform, SurfacesPlatform platform)
    : notch_(program.live(), platform.notch, program.pairingPrompt()),
      statusMenu_(program.live(), program.receiver(), program.arguments(),
                  {platform.statusItem, platform.bundle, platform.loginItem, programPlatform.trust,
                   platform.urlOpener, platform.aboutWindow, platform.termination,
                   programPlatform.defaults, programPlatform.console, platform.permissionsUrl,
                   program.pairingPrompt()}) {
    // The Receiver starts out with the figures shown, so returning here leaves them flowing.
    if (programPlatform.figuresReadAnyTime) return;
    Receiver& receiver = program.receiver();
    // The present state goes first; the connection below carries the later changes.
    receiver.showFigures(notch_.view().cardShown());
    figuresShown_ = notch_.view().cardShownChanged.connect([&receiver](bool shown) { receiver.showFigures(shown); });
}

}  // namespace velmora
