/*
 * Writes script text to a file it owns, flushing after each write and closing the file for good on
 * the first failure.
 */
#include "app/record_file.hpp"
#include "platform/stderr_log.hpp"

#include <cerrno>
#include <cstring>

namespace velmora {

std::unique_ptr<RecordFile> RecordFile::open(const std::string& path, std::string& why) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        why = path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<RecordFile>(new RecordFile(path, file));
}

void RecordFile::write(std::string_view lines) {
    // After a failed write file_ is null, so later calls return here and nothing more is reported.
    if (!file_) return;
    if (std::fwrite(lines.data(), 1, lines.size(), file_.get()) != lines.size() ||
        std::fflush(file_.get()) != 0) {
        stderr_log::say("recording stopped: " + path_ + ": " + std::strerror(errno));
        file_.reset();
    }
}

}  // namespace velmora
