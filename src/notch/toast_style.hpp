#pragma once

#include "platform/canvas.hpp"
#include "state/phase.hpp"

namespace velmora {

// How the notch shows a toast: a symbol in its colour, then a white text.
struct ToastStyle {
    const char* symbol;
    const char* text;
    Color symbolColor;
};

ToastStyle toastStyle(Toast toast);

}  // namespace velmora
