// A console on a full device: every record fails to be written, as a run's
// standard output on a full disk.
#pragma once

#include <cstdio>

#include "common/text_sink.hpp"

namespace growth::testing {

class FullConsole {
public:
    FullConsole() : stream_(std::fopen("/dev/full", "w")) {
        if (stream_ == nullptr) return;
        std::setvbuf(stream_, nullptr, _IONBF, 0);
        sink.kind = TextSink::Kind::Console;
        sink.stream = stream_;
        sink.name = "/dev/full";
    }
    ~FullConsole() {
        if (stream_ != nullptr) std::fclose(stream_);
    }
    FullConsole(const FullConsole&) = delete;
    FullConsole& operator=(const FullConsole&) = delete;
    bool opened() const { return stream_ != nullptr; }

    TextSink sink;

private:
    std::FILE* stream_;
};

}  // namespace growth::testing
