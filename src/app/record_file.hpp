#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "app/session_recorder.hpp"

namespace velmora {

// A recorded script on disk. Every write reaches the file at once, so a session that
// ends abruptly keeps what came before. A failed write is reported once on standard
// error and ends the recording; the program goes on.
class RecordFile final : public RecordWriter {
public:
    // The file, emptied; nothing and `why` filled when it cannot be opened for writing.
    static std::unique_ptr<RecordFile> open(const std::string& path, std::string& why);

    void write(std::string_view lines) override;

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };

    RecordFile(std::string path, std::FILE* file) : path_(std::move(path)), file_(file) {}

    std::string path_;
    std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace velmora
