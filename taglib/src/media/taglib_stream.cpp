/*
 * Carries TagLib's stream calls over to a CallerStream. Each call first checks for a stored
 * failure and returns at once if there is one; otherwise it does its work and hands an error to
 * keep(). After a failure, reads give empty blocks, and tell() and length() give 0, so these
 * results mean nothing until failure() has been checked.
 */
#include "media/taglib_stream.h"

namespace tagsmith::media {

TagLib::ByteVector TaglibStream::readBlock(unsigned long length) {
    if (failure_ || length == 0) return {};
    // TagLib mostly asks for small blocks; a huge count only means "to the
    // end", so only then is the rest of the stream measured first.
    uint64_t wanted = length;
    if (wanted > kStagingChunk) {
        auto size = stream_.length();
        auto at = stream_.position();
        if (!size || !at) {
            keep(!size ? size.failure() : at.failure());
            return {};
        }
        // A position at or behind the end gives 0 instead of wrapping. At position 900 of 1000
        // bytes, a huge request becomes 100, which also keeps the allocation below small.
        wanted = std::min<uint64_t>(wanted, *size > *at ? *size - *at : 0);
    }
    TagLib::ByteVector block(static_cast<unsigned int>(wanted), 0);
    uint64_t done = 0;
    while (done < block.size()) {
        auto got = stream_.read(reinterpret_cast<uint8_t*>(block.data()) + done, block.size() - done);
        if (!got) {
            keep(got.failure());
            return {};
        }
        // A read of zero bytes is the end of the stream, not an error; the block is then cut to
        // what arrived.
        if (*got == 0) break;
        done += *got;
    }
    block.resize(static_cast<unsigned int>(done));
    return block;
}

void TaglibStream::writeBlock(const TagLib::ByteVector& data) {
    if (failure_) return;
    if (auto put = stream_.write_all(reinterpret_cast<const uint8_t*>(data.data()), data.size()); !put) keep(put.failure());
}

void TaglibStream::insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace) {
    if (failure_) return;
    // On success the position is left just behind the inserted bytes, because replace_span ends by
    // reading them back.
    auto done = stream_.replace_span(start, replace, ByteSpan(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
    if (!done) keep(done.failure());
}

void TaglibStream::removeBlock(unsigned long start, unsigned long length) {
    if (failure_) return;
    if (auto done = stream_.replace_span(start, length, ByteSpan()); !done) keep(done.failure());
}

void TaglibStream::seek(long offset, Position p) {
    if (failure_) return;
    const SeekOrigin origin = p == Beginning ? SeekOrigin::Start : p == End ? SeekOrigin::End : SeekOrigin::Current;
    if (auto at = stream_.seek(origin, offset); !at) keep(at.failure());
}

long TaglibStream::tell() const {
    if (failure_) return 0;
    auto at = stream_.position();
    if (!at) {
        // The interface makes tell() const, yet a failure here has to be stored like the others,
        // hence the cast.
        const_cast<TaglibStream*>(this)->keep(at.failure());
        return 0;
    }
    return static_cast<long>(*at);
}

long TaglibStream::length() {
    if (failure_) return 0;
    auto size = stream_.length();
    if (!size) {
        keep(size.failure());
        return 0;
    }
    return static_cast<long>(*size);
}

void TaglibStream::truncate(long length) {
    if (failure_) return;
    if (auto done = stream_.set_length(static_cast<uint64_t>(length)); !done) keep(done.failure());
}

}  // namespace tagsmith::media
