// The page has no threads: work handed in runs at once, in the order it was handed in, so
// every ticket is done when it is given and nothing ever waits.
#include "platform/BackgroundFileWriter.h"

namespace platform {

BackgroundFileWriter& BackgroundFileWriter::Shared() {
    static BackgroundFileWriter writer;
    return writer;
}

BackgroundFileWriter::BackgroundFileWriter() = default;

BackgroundFileWriter::~BackgroundFileWriter() { stopping_ = true; }

BackgroundFileWriter::Ticket BackgroundFileWriter::Run(std::function<void()> work) {
    work();
    ++done_;
    return ++handedIn_;
}

bool BackgroundFileWriter::Done(Ticket ticket) const { return done_ >= ticket; }

void BackgroundFileWriter::WaitFor(Ticket) {}

void BackgroundFileWriter::WaitForAll() {}

void BackgroundFileWriter::Work() {}

}  // namespace platform
