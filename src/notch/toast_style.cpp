/*
 * Maps each toast to fixed symbol, text and colour, with orange for lost, paused and notPaired and
 * white for the others; a value outside the enumerators gets the plain watch symbol and no text.
 */
#include "notch/toast_style.hpp"

#include "notch/palette.hpp"

namespace velmora {

ToastStyle toastStyle(Toast toast) {
    switch (toast) {
        case Toast::connected: return {"applewatch", "Connected", palette::white};
        case Toast::lost: return {"applewatch.slash", "Disconnected", palette::orange};
        case Toast::centered: return {"scope", "Centered", palette::white};
        case Toast::paused: return {"pause.fill", "Paused", palette::orange};
        case Toast::resumed: return {"play.fill", "Resumed", palette::white};
        case Toast::notPaired: return {"applewatch.slash", "Not Paired", palette::orange};
    }
    return {"applewatch", "", palette::white};
}

}  // namespace velmora
