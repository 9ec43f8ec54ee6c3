/*
 * Works out the install prefix from the program's folder at construction, and yields none unless
 * the layout on disk fits.
 */
#include "platform/linux/base/linux_bundle_info.hpp"

#include <filesystem>
#include <system_error>

namespace velmora::linux_platform {

LinuxBundleInfo::LinuxBundleInfo(const std::string& programFolder)
    : prefix_(installedPrefix(programFolder)) {}

std::optional<std::string> LinuxBundleInfo::installedPrefix(const std::string& programFolder) {
    namespace fs = std::filesystem;
    std::error_code error;
    // Links and dots are resolved before the name is tested: /opt/app/lib/../bin becomes
    // /opt/app/bin, giving the prefix /opt/app.
    const fs::path folder = fs::weakly_canonical(programFolder, error);
    if (error || folder.filename() != "bin") return std::nullopt;
    const fs::path prefix = folder.parent_path();
    if (!fs::is_regular_file(prefix / kDesktopEntry, error)) return std::nullopt;
    return prefix.string();
}

}  // namespace velmora::linux_platform
