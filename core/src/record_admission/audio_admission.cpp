// Decoded audio: buffer sizing in frames and the PCM geometry of a buffer.
#include <algorithm>
#include <cmath>

#include "boundary/boundary_rejection.h"
#include "boundary/view_check.h"
#include "record_admission/record_admission.h"

using namespace zarn::core;

namespace {

constexpr uint64_t kQueueByteLimit = 16ULL * 1024 * 1024;
constexpr uint64_t kQueueDurationLimit = 2000000;  // microseconds
constexpr uint64_t kQueueBufferLimit = 256;
constexpr uint64_t kFrameCountLimit = 4294967295ULL;

// Pinning the sum at the maximum keeps a huge queued total above its limit; a wrapped sum could
// come out small and be accepted.
uint64_t saturatingAdd(uint64_t a, uint64_t b) noexcept { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace

// Rounds rate times milliseconds over 1000 to whole frames and confines the result to the given
// bounds: 44100 Hz for 20 ms gives 882. The slot is written only on acceptance, so a refusal
// leaves the caller's value as it was.
extern "C" AdmissionResult zarn_lib_audio_frame_count(double rate, double milliseconds, uint64_t minimum,
                                                      uint64_t maximum, uint64_t* count) noexcept {
    if (!slotWellFormed(count)) return refused(ZARN_REASON_INVALID_VIEW);
    // Zero milliseconds is accepted and yields the minimum. Two finite inputs can still multiply
    // to infinity, which the comparison further down handles.
    if (!std::isfinite(rate) || rate <= 0 || !std::isfinite(milliseconds) || milliseconds < 0 || maximum < minimum)
        return refused(ZARN_REASON_INVALID_CONTENT);
    const double frames = std::round(rate * milliseconds / 1000.0);
    uint64_t value;
    // The bounds are compared before the cast because converting a double outside the integer's
    // range is undefined. Bounds above 2^53 may round when turned into doubles, so the clamp
    // afterwards works on the integers again.
    if (!(frames < static_cast<double>(maximum))) value = maximum;  // also catches an infinite product
    else if (frames <= static_cast<double>(minimum)) value = minimum;
    else value = static_cast<uint64_t>(frames);
    *count = std::clamp(value, minimum, maximum);
    return admitted();
}

// Mode 0 checks the format and the byte count alone; mode 1 also asks whether the queue has room
// for this buffer.
extern "C" AdmissionResult zarn_lib_pcm_geometry_admit(const PcmGeometry* g) noexcept {
    if (!slotWellFormed(g)) return refused(ZARN_REASON_INVALID_VIEW);
    struct Range {
        uint64_t value, low, high;
    };
    // Rows are tested in this order and the first failure is the one reported, with the row's
    // upper bound as the expected value even when the value was too low. They must pass before the
    // product below is formed.
    const Range ranges[] = {{g->sampleRate, 8000, 384000}, {g->channels, 1, 16},     {g->bytesPerSample, 1, 8},
                            {g->frameCount, 0, kFrameCountLimit}, {g->mode, 0, 1}, {g->reserved, 0, 0}};
    for (const Range& r : ranges)
        if (r.value < r.low || r.value > r.high) return refused(ZARN_REASON_INVALID_CONTENT, 0, r.high, r.value);
    // At most 16 x 8 x (2^32 - 1): no overflow.
    const uint64_t expectedBytes = g->channels * g->bytesPerSample * g->frameCount;
    // The count must match exactly: 2 channels of 2 bytes over 1024 frames is 4096 bytes.
    if (g->byteCount != expectedBytes) return refused(ZARN_REASON_OUT_OF_RANGE, 0, expectedBytes, g->byteCount);
    if (g->mode == 1) {
        // An empty buffer passes in mode 0 but cannot be queued.
        if (g->frameCount == 0) return refused(ZARN_REASON_COUNT_LIMIT, 0, 1, 0);
        // The new buffer counts too: with 255 queued it becomes the 256th and fits, with 256 it is
        // refused.
        if (g->queuedBuffers >= kQueueBufferLimit)
            return refused(ZARN_REASON_COUNT_LIMIT, 0, kQueueBufferLimit - 1, g->queuedBuffers);
        const uint64_t bytes = saturatingAdd(g->queuedBytes, g->byteCount);
        if (bytes > kQueueByteLimit) return refused(ZARN_REASON_COUNT_LIMIT, 0, kQueueByteLimit, bytes);
        // Durations are taken as the caller gives them, not derived from frames and rate. A total
        // of exactly 2000000 still passes.
        const uint64_t duration = saturatingAdd(g->queuedDuration, g->bufferDuration);
        if (duration > kQueueDurationLimit) return refused(ZARN_REASON_COUNT_LIMIT, 0, kQueueDurationLimit, duration);
    }
    return admitted();
}

namespace zarn::core {

// A returned zero is a real count, possible when the minimum is zero; only nullopt means refusal.
std::optional<uint64_t> admitAudioFrameCount(double rate, double milliseconds, uint64_t minimum,
                                             uint64_t maximum) noexcept {
    uint64_t count = 0;
    const AdmissionResult r = zarn_lib_audio_frame_count(rate, milliseconds, minimum, maximum, &count);
    if (r.reason != ZARN_REASON_ACCEPTED) {
        recordBoundaryRejection(BoundaryTarget::AudioFrameCount, r.reason, r.offset, 0, r.expected, r.actual);
        return std::nullopt;
    }
    // The entry's answer is checked against the bounds once more, and one outside them is recorded
    // and refused like any other failure.
    if (count < minimum || count > maximum) {
        recordBoundaryRejection(BoundaryTarget::AudioFrameCount, ZARN_REASON_INVALID_VIEW, 0, 0, maximum, count);
        return std::nullopt;
    }
    return count;
}

bool admitPcmGeometry(const PcmGeometry& geometry) noexcept {
    const AdmissionResult r = zarn_lib_pcm_geometry_admit(&geometry);
    if (r.reason == ZARN_REASON_ACCEPTED) return true;
    recordBoundaryRejection(BoundaryTarget::PcmGeometry, r.reason, r.offset, geometry.byteCount, r.expected, r.actual);
    return false;
}

}  // namespace zarn::core
