// A CallerStream as TagLib's IOStream, for TagLib's container probes and
// its Ogg page writer. TagLib's stream calls cannot fail, so the first
// failure is kept here, every later call does nothing, and the caller asks
// failure() when TagLib returns.
#pragma once

#include <taglib/tiostream.h>

#include <optional>
#include <string>

#include "media/caller_stream.h"

namespace tagsmith::media {

class TaglibStream : public TagLib::IOStream {
public:
    explicit TaglibStream(const CallerStream& stream) : stream_(stream) {}

    TagLib::FileName name() const override { return ""; }
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector& data) override;
    // Both move the rest of the stream with CallerStream::replace_span.
    void insert(const TagLib::ByteVector& data, unsigned long start = 0, unsigned long replace = 0) override;
    void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
    bool readOnly() const override { return !stream_.writable(); }
    bool isOpen() const override { return true; }
    void seek(long offset, Position p = Beginning) override;
    void clear() override {}
    long tell() const override;
    long length() override;
    void truncate(long length) override;

    const std::optional<std::string>& failure() const { return failure_; }

private:
    void keep(const Failure& failure) {
        if (!failure_) failure_ = failure.text;
    }

    const CallerStream& stream_;
    std::optional<std::string> failure_;
};

}  // namespace tagsmith::media
