/*
 * Asks the bundle afresh at each call, and for the second name only when the first is absent.
 */
#include "menu/app_name.hpp"

namespace velmora {

std::string appName(const BundleInfo& bundle) {
    if (auto name = bundle.displayName()) return *name;
    if (auto name = bundle.bundleName()) return *name;
    return "Velmora";
}

}  // namespace velmora
