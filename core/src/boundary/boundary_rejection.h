// Boundary rejections: the per-thread record of input that the core's
// checked entries refused. A scope collects the rejections recorded on its
// thread into a fixed-size report; scopes nest and merge into the enclosing
// one when they close. Recording never allocates and never throws.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zarn::core {

// Which admission refused. The numbers are shared with the library's general
// boundary checks; numbers without a name here are recorded by no admission
// of the program but keep their place in the report.
enum class BoundaryTarget : uint32_t {
    UnsignedParameter = 1,
    ByteEncoding = 8,
    BooleanParameter = 9,
    ControlCharacters = 11,
    WordListMember = 12,
    MpegFrameHeader = 15,
    Id3TagSize = 16,
    ByteSequenceSearch = 17,
    FileNameStart = 18,
    SpaceRuns = 19,
    CharacterClasses = 21,
    RoundedUnsigned = 27,
    MediaHeader = 30,
    CommandText = 31,
    RealNumberText = 32,
    JsonTokenScan = 33,
    JsonStringDecode = 34,
    TracksHeader = 35,
    TrackFields = 36,
    IndexImport = 37,
    CdgPacketBatch = 38,
    RotationPlan = 39,
    ProviderCode = 40,
    ProviderMatch = 41,
    CoreStateRecords = 42,
    HttpRequestHead = 43,
    RotationOrder = 44,
    GenerationDecode = 45,
    PcmGeometry = 46,
    AudioFrameCount = 47,
};

inline constexpr uint32_t kBoundaryTargetCount = 47;

struct BoundaryRejection {
    uint32_t target = 0;
    uint32_t reason = 0;
    uint64_t offset = 0;
    uint64_t length = 0;
    uint64_t expected = 0;
    uint64_t actual = 0;
    uint64_t record = 0;  // filled in by the recorder
};

struct BoundaryRejectionReport {
    uint64_t rejected = 0;
    std::array<uint64_t, kBoundaryTargetCount> byTarget{};
    BoundaryRejection first{};
};

// Makes `report` the thread's current report while it lives; on close the
// counts merge into the enclosing report of the same thread, if any.
class BoundaryRejectionScope {
public:
    explicit BoundaryRejectionScope(BoundaryRejectionReport& report) noexcept;
    ~BoundaryRejectionScope();
    BoundaryRejectionScope(const BoundaryRejectionScope&) = delete;
    BoundaryRejectionScope& operator=(const BoundaryRejectionScope&) = delete;

private:
    BoundaryRejectionReport& report_;
    BoundaryRejectionReport* enclosing_;
};

// Sets the thread's current record number (the record of a batch being
// admitted) and returns the one it replaces.
uint64_t setBoundaryRecordNumber(uint64_t number) noexcept;
void restoreBoundaryRecordNumber(uint64_t previous) noexcept;

// Restores the record number on every way out of a batch step.
class BoundaryRecordNumberGuard {
public:
    explicit BoundaryRecordNumberGuard(uint64_t number) noexcept
        : previous_(setBoundaryRecordNumber(number)) {}
    ~BoundaryRecordNumberGuard() { restoreBoundaryRecordNumber(previous_); }
    BoundaryRecordNumberGuard(const BoundaryRecordNumberGuard&) = delete;
    BoundaryRecordNumberGuard& operator=(const BoundaryRecordNumberGuard&) = delete;

private:
    uint64_t previous_;
};

// Records into the thread's current report. Ignored without a scope, for
// reason 0 and for targets outside 1 to 47.
void recordBoundaryRejection(BoundaryRejection rejection) noexcept;

// Convenience for adapters: records `target` with a library answer's fields.
void recordBoundaryRejection(BoundaryTarget target, uint32_t reason, uint64_t offset,
                             uint64_t length, uint64_t expected, uint64_t actual) noexcept;

// Adds a report gathered elsewhere (another thread's scope) to the thread's
// current report as if its rejections were recorded here now.
void mergeBoundaryRejections(const BoundaryRejectionReport& report) noexcept;

// The report as one line of JSON with no spaces.
std::string formatBoundaryRejections(const BoundaryRejectionReport& report);

// Checks an operation, command or parameter text (limit 128 for names,
// 32768 for parameters) and records target 31 when it is refused.
bool admitOperationName(std::string_view text, uint64_t limit) noexcept;

inline constexpr uint64_t kOperationNameLimit = 128;
inline constexpr uint64_t kParameterTextLimit = 32768;

}  // namespace zarn::core
