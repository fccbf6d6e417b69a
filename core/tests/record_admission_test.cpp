/*
 * Runs tables of named cases against the admission checks for archive records, audio frame counts,
 * PCM buffers and partner slots, then checks name resolution and a few saturating or clamping
 * helpers. Many rows take a valid baseline and change one property, so a failing row points at a
 * single rule. For frame counts and PCM buffers, the C++ wrappers are run inside a rejection scope
 * bound to a local report, and the report is read after that scope has closed. The matching C
 * entries are called directly, mainly for null or misaligned pointers that the wrappers' typed
 * arguments cannot express.
 */
#include "record_admission/record_admission.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "boundary/boundary_rejection.h"

namespace zarn::core {
namespace {

// NaN makes ordered comparisons false, so a check of the form "refuse if below 0 or above the
// maximum" would let it through. The NaN rows make sure the checks catch it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Kind 0 needs a path ending in .zip, whatever its case, plus distinct member names without NUL
// bytes, but does not need described members. Kind 1 is admitted with an empty path, equal names
// and a NUL, yet insists on described members and a CRC that fits 32 bits. Kind 2 needs distinct,
// valid UTF-8 names and non-empty members, with tighter size limits. Kind 3 is refused.
TEST(ArchiveRecordAdmission, AppliesTheRulesOfEachKind) {
    struct Case {
        const char* name;
        std::string path;
        ArchiveMemberDescription audio, graphics;
        int32_t kind;
        bool wellFormed, admitted;
    };
    const ArchiveMemberDescription mp3{"song.mp3", 123456, 4000000, true};
    const ArchiveMemberDescription cdg{"song.cdg", 654321, 500000, true};
    const std::string longName(1025, 'n');
    // The explicit length of 9 keeps the bytes after the embedded NUL; without it the string would
    // end at "so" and the NUL rows would test an ordinary name.
    const std::string nulName("so\0ng.mp3", 9);
    // Takes the description by value, so each row edits its own copy and the mp3 and cdg baselines
    // stay valid for the rows after it.
    auto with = [](ArchiveMemberDescription m, auto change) {
        change(m);
        return m;
    };
    // The size rows sit on either side of a limit: 536870912 is 512 * 1024 * 1024 and passes for
    // kind 0, one more is refused. Kind 2 does the same at 268435456 (256 MiB) for audio, and
    // 67108865 is one byte past 64 MiB for graphics. The path "zip" is shorter than the four-byte
    // suffix, so a suffix comparison must check the length first. In the UTF-8 row, 0xE9 announces
    // a three-byte sequence but a full stop follows it.
    const Case cases[] = {
        {"library ZIP, upper-case extension", "/k/Song.ZIP", mp3, cdg, 0, true, true},
        {"library ZIP, equal names", "/k/song.zip", mp3, mp3, 0, true, false},
        {"library ZIP, a .zip.bak path", "/k/song.zip.bak", mp3, cdg, 0, true, false},
        {"library ZIP, a path of 3 bytes", "zip", mp3, cdg, 0, true, false},
        {"library ZIP, undescribed members are fine", "a.zip", with(mp3, [](auto& m) { m.described = false; }), cdg, 0,
         true, true},
        {"a name of 1025 bytes", "a.zip", with(mp3, [&](auto& m) { m.name = longName; }), cdg, 0, true, false},
        {"an empty name", "a.zip", with(mp3, [](auto& m) { m.name = ""; }), cdg, 0, true, false},
        {"a size of 1.5", "a.zip", with(mp3, [](auto& m) { m.size = 1.5; }), cdg, 0, true, false},
        {"a size of -1", "a.zip", with(mp3, [](auto& m) { m.size = -1; }), cdg, 0, true, false},
        {"a NaN size", "a.zip", with(mp3, [](auto& m) { m.size = kNaN; }), cdg, 0, true, false},
        {"a size of 512 MiB", "a.zip", with(mp3, [](auto& m) { m.size = 536870912; }), cdg, 0, true, true},
        {"a size above 512 MiB", "a.zip", with(mp3, [](auto& m) { m.size = 536870913; }), cdg, 0, true, false},
        {"a NUL in a library name", "a.zip", with(mp3, [&](auto& m) { m.name = nulName; }), cdg, 0, true, false},
        {"not well formed", "a.zip", mp3, cdg, 0, false, false},
        {"kind 3", "a.zip", mp3, cdg, 3, true, false},
        {"restored pair", "", mp3, cdg, 1, true, true},
        {"restored pair, equal names", "", mp3, mp3, 1, true, true},
        {"restored pair, a NUL is allowed", "", with(mp3, [&](auto& m) { m.name = nulName; }), cdg, 1, true, true},
        {"restored pair, undescribed", "", mp3, with(cdg, [](auto& m) { m.described = false; }), 1, true, false},
        {"restored pair, CRC of 2^32", "", with(mp3, [](auto& m) { m.crc32 = 4294967296.0; }), cdg, 1, true, false},
        {"restored pair, CRC of 2^32 - 1", "", with(mp3, [](auto& m) { m.crc32 = 4294967295.0; }), cdg, 1, true, true},
        {"restored pair, empty member", "", with(mp3, [](auto& m) { m.size = 0; }), cdg, 1, true, true},
        {"playable pair", "", mp3, cdg, 2, true, true},
        {"playable pair, empty member", "", with(mp3, [](auto& m) { m.size = 0; }), cdg, 2, true, false},
        {"playable pair, invalid UTF-8", "", with(mp3, [](auto& m) { m.name = "caf\xE9.mp3"; }), cdg, 2, true, false},
        {"playable pair, equal names", "", mp3, mp3, 2, true, false},
        {"playable pair, audio of 256 MiB", "", with(mp3, [](auto& m) { m.size = 268435456; }), cdg, 2, true, true},
        {"playable pair, audio above 256 MiB", "", with(mp3, [](auto& m) { m.size = 268435457; }), cdg, 2, true, false},
        {"playable pair, graphics above 64 MiB", "", mp3, with(cdg, [](auto& m) { m.size = 67108865; }), 2, true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(admitArchiveRecord(c.path, c.audio, c.graphics, c.kind, c.wellFormed), c.admitted);
    }
    // Three elements leave room for two whole members even after the pointer below is moved 4
    // bytes forward, so that call is about where the pointer falls and not about running off the
    // array.
    ZarnArchiveMemberDescription members[3] = {};
    EXPECT_FALSE(zarn_lib_archive_record_admit("a.zip", 5, nullptr, 0, 1));
    EXPECT_FALSE(zarn_lib_archive_record_admit("a.zip", 5,
                                               reinterpret_cast<const ZarnArchiveMemberDescription*>(
                                                   reinterpret_cast<const char*>(members) + 4),
                                               0, 1));
}

// The count is rate * milliseconds / 1000, rounded and then clamped to the given range. For 48000
// Hz and 1400 ms this gives 67200. For 0.01 ms it gives 0.48, which rounds to 0 and is raised to
// the minimum of 1.
TEST(AudioFrameCount, RoundsAndClampsOrRecordsARefusal) {
    struct Case {
        const char* name;
        double rate, milliseconds;
        uint64_t minimum, maximum;
        // An empty optional means refusal. It has to stay distinct from 0, which is a valid answer
        // when the duration is zero and the minimum allows it.
        std::optional<uint64_t> count;
    };
    // The product 1e300 * 1e300 overflows to infinity and must still give the maximum. The clamp
    // therefore has to happen while the value is a double, since converting infinity to an integer
    // is undefined. A half frame, 1000 * 2.5 / 1000 = 2.5, becomes 3.
    const Case cases[] = {
        {"1400 ms at 48 kHz", 48000, 1400, 1, 96000, 67200},
        {"a hundredth of a millisecond is clamped up", 48000, 0.01, 1, 96000, 1},
        {"a half frame rounds away from zero", 1000, 2.5, 0, 100, 3},
        {"clamped down", 48000, 10000, 1, 96000, 96000},
        {"an enormous product", 1e300, 1e300, 1, 96000, 96000},
        {"zero duration", 44100, 0, 0, 10, 0},
        {"a rate of 0", 0, 10, 1, 10, std::nullopt},
        {"a negative rate", -44100, 10, 1, 10, std::nullopt},
        {"a NaN duration", 48000, kNaN, 1, 10, std::nullopt},
        {"a negative duration", 48000, -1, 1, 10, std::nullopt},
        {"maximum below minimum", 48000, 10, 11, 10, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoundaryRejectionReport report{};
        std::optional<uint64_t> count;
        {
            // Refusals are collected in the report while this scope is alive, so the call has to
            // happen inside the block.
            BoundaryRejectionScope scope(report);
            count = admitAudioFrameCount(c.rate, c.milliseconds, c.minimum, c.maximum);
        }
        EXPECT_EQ(count, c.count);
        // One refused call leaves exactly one rejection and an admitted call leaves none, clamped
        // results included.
        EXPECT_EQ(report.rejected, c.count ? 0u : 1u);
        if (!c.count) {
            // Bad rates, bad durations and an inverted range share one reason, so the report alone
            // cannot tell them apart.
            EXPECT_EQ(report.first.target, 47u);
            EXPECT_EQ(report.first.reason, 10u);
        }
    }
    // The numbers here are valid, which leaves the null result pointer as the only ground for
    // refusal.
    EXPECT_EQ(zarn_lib_audio_frame_count(48000, 10, 1, 10, nullptr).reason, 1u);
}

TEST(PcmGeometryAdmission, ChecksFormatFramesAndQueue) {
    // A consistent single buffer: 1000 frames * 2 channels * 2 bytes per sample = 4000 bytes. Mode
    // 0 leaves the queue fields unused at zero.
    const PcmGeometry base{44100, 2, 2, 1000, 4000, 0, 0, 0, 0, 0, 0};
    // Mode 1 adds the queue limits, and this baseline meets all of them exactly. The bytes come to
    // 16 MiB once this buffer's 4000 are added, and the durations sum to 1900000 + 100000 =
    // 2000000 microseconds. A single step further in one field must then be refused.
    PcmGeometry queued = base;
    queued.mode = 1;
    queued.queuedBuffers = 255;
    queued.queuedBytes = 16 * 1024 * 1024 - 4000;
    queued.queuedDuration = 1900000;
    queued.bufferDuration = 100000;
    struct Case {
        const char* name;
        PcmGeometry geometry;
        // 0 means admitted. In these rows 5 marks a byte count that disagrees with the geometry,
        // 10 a field out of range and 9 a broken queue rule.
        uint32_t reason;
    };
    auto with = [](PcmGeometry g, auto change) {
        change(g);
        return g;
    };
    // The rows with 17 channels or 2^32 frames also have a byte count that no longer matches, yet
    // they expect 10, so field ranges are judged before the length. With UINT64_MAX queued bytes,
    // adding 4000 would wrap to 3999 and look small, so the limit must be tested without that
    // addition. An empty buffer is fine alone but not in a queue.
    const Case cases[] = {
        {"CD audio", base, 0},
        {"one byte short", with(base, [](auto& g) { g.byteCount = 3999; }), 5},
        {"7999 Hz", with(base, [](auto& g) { g.sampleRate = 7999; }), 10},
        {"384 kHz", with(base, [](auto& g) { g.sampleRate = 384000; g.byteCount = 4000; }), 0},
        {"17 channels", with(base, [](auto& g) { g.channels = 17; }), 10},
        {"9 bytes per sample", with(base, [](auto& g) { g.bytesPerSample = 9; }), 10},
        {"2^32 frames", with(base, [](auto& g) { g.frameCount = 1ULL << 32; }), 10},
        {"mode 2", with(base, [](auto& g) { g.mode = 2; }), 10},
        {"a reserved bit", with(base, [](auto& g) { g.reserved = 1; }), 10},
        {"255 queued buffers, at every limit", queued, 0},
        {"256 queued buffers", with(queued, [](auto& g) { g.queuedBuffers = 256; }), 9},
        {"one byte over 16 MiB", with(queued, [](auto& g) { g.queuedBytes += 1; }), 9},
        {"a microsecond over 2 s", with(queued, [](auto& g) { g.bufferDuration += 1; }), 9},
        {"queued bytes that would wrap", with(queued, [](auto& g) { g.queuedBytes = UINT64_MAX; }), 9},
        {"an empty queued buffer", with(queued, [](auto& g) { g.frameCount = 0; g.byteCount = 0; }), 9},
        {"an empty single buffer", with(base, [](auto& g) { g.frameCount = 0; g.byteCount = 0; }), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The C entry returns the reason directly, while the wrapper below returns only a bool and
        // leaves the reason in the report. Both must agree on each row.
        EXPECT_EQ(zarn_lib_pcm_geometry_admit(&c.geometry).reason, c.reason);
        BoundaryRejectionReport report{};
        bool admitted;
        {
            BoundaryRejectionScope scope(report);
            admitted = admitPcmGeometry(c.geometry);
        }
        EXPECT_EQ(admitted, c.reason == 0);
        if (c.reason != 0) {
            EXPECT_EQ(report.first.target, 46u);
            EXPECT_EQ(report.first.reason, c.reason);
            EXPECT_EQ(report.first.length, c.geometry.byteCount);
        }
    }
    EXPECT_EQ(zarn_lib_pcm_geometry_admit(nullptr).reason, 1u);
}

// Builds a slot for a positive id. Flag bit 0 says the singer exists and bit 1 that the slot has
// its own name. The last two fields are lengths, of the singer's stored name and of the own name;
// no text is passed.
ZarnPartnerSlot singer(int32_t id, bool exists = true, uint64_t ownName = 0) {
    return ZarnPartnerSlot{id, (exists ? 1u : 0u) | (ownName ? 2u : 0u), exists ? 5u : 0u, ownName};
}
// Id 0 marks an empty slot, which may still carry an own name. Id -1 below marks a guest. Neither
// refers to a stored singer, so bit 0 stays clear.
ZarnPartnerSlot empty(uint64_t ownName = 0) { return ZarnPartnerSlot{0, ownName ? 2u : 0u, 0, ownName}; }
ZarnPartnerSlot guest(uint64_t ownName) { return ZarnPartnerSlot{-1, ownName ? 2u : 0u, 0, ownName}; }

// Kind 0 takes existing singers only, without repeats or the performer. Kind 1 wants an own name
// in each slot and nothing after a guest, but does not ask whether the singer exists. Kind 2 ends
// at the first empty slot or guest, after which only empty slots may follow. Kind 3 lets an own
// name stand in for a missing singer.
TEST(PartnerSlotAdmission, AppliesTheRulesOfEachKind) {
    const int32_t performer = 1;
    struct Case {
        const char* name;
        uint32_t kind;
        std::vector<ZarnPartnerSlot> slots;
        bool admitted;
    };
    // In kind 2, [5, 0, 7] fails because 7 comes after the end, while [5, 7, 0, 0] passes. In kind
    // 3 an empty slot with a name does not end the list, so a named 0 followed by 5 passes, but an
    // unnamed 0 does end it and a named slot after it is refused.
    const Case cases[] = {
        {"no slots", 0, {}, true},
        {"kind 0: singers", 0, {singer(5), singer(7)}, true},
        {"kind 0: the performer", 0, {singer(performer)}, false},
        {"kind 0: an unknown singer", 0, {singer(5, false)}, false},
        {"kind 0: an empty slot", 0, {singer(5), empty()}, false},
        {"kind 0: a guest", 0, {guest(4)}, false},
        {"kind 0: a name over the limit", 0, {ZarnPartnerSlot{5, 1, 1025, 0}}, false},
        {"kind 0: a duplicate", 0, {singer(5), singer(5)}, false},
        {"kind 1: own names, existence not needed", 1, {singer(5, false, 3), empty(4), guest(2)}, true},
        {"kind 1: a singer without an own name", 1, {singer(5)}, false},
        {"kind 1: an empty slot without a name", 1, {empty()}, false},
        {"kind 1: anything after the guest", 1, {guest(2), singer(5, false, 3)}, false},
        {"kind 2: [5, 0, 7] ends at the empty slot", 2, {singer(5), empty(), singer(7)}, false},
        {"kind 2: [5, 7, 5] repeats", 2, {singer(5), singer(7), singer(5)}, false},
        {"kind 2: [5, 7, 0, 0]", 2, {singer(5), singer(7), empty(), empty()}, true},
        {"kind 2: empty slots may follow the guest", 2, {singer(5), guest(3), empty(), empty()}, true},
        {"kind 2: a singer may not", 2, {guest(3), singer(5)}, false},
        {"kind 2: a guest last", 2, {singer(5), guest(3)}, true},
        {"kind 2: a guest without a name", 2, {guest(0)}, false},
        {"kind 2: a guest name over the limit", 2, {guest(1025)}, false},
        {"kind 2: another negative id", 2, {ZarnPartnerSlot{-2, 2, 0, 3}}, false},
        {"kind 3: [0 named, 5]", 3, {empty(4), singer(5)}, true},
        {"kind 3: a named guest after the end", 3, {empty(), empty(4)}, false},
        {"kind 3: an unknown singer with its own name", 3, {singer(9, false, 4)}, true},
        {"kind 3: an unknown singer without a name", 3, {singer(9, false)}, false},
        {"kind 3: the performer", 3, {singer(performer, true, 2)}, false},
        {"kind 4", 4, {singer(5)}, false},
        {"five slots", 2, {singer(5), singer(6), singer(7), singer(8), singer(9)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the row without slots, data() may be null. A zero count must make that acceptable,
        // whereas the null pointer with a count of 2 below is refused.
        EXPECT_EQ(admitPartnerSlots(performer, c.slots.data(), c.slots.size(), c.kind), c.admitted);
    }
    EXPECT_FALSE(zarn_lib_partner_slots_admit(performer, nullptr, 2, 2, 1024));
}

TEST(PartnerNames, ResolveFromTheSingerTableOrKeepOwnNames) {
    const std::map<int32_t, std::string> table = {{1, "Performer"}, {5, "Ann"}, {7, "Bo"}};
    // Returns a pointer into the table, or null for an unknown id. The table is constant and
    // outlives the lookup, so the pointers stay valid.
    const SingerNameLookup lookup = [&](int32_t id) -> const std::string* {
        auto it = table.find(id);
        return it == table.end() ? nullptr : &it->second;
    };
    using Ids = std::array<int32_t, 4>;
    using Names = std::array<std::string, 4>;
    struct Case {
        const char* name;
        Ids ids;
        Names names;
        bool keepOwnNames, resolved;
        Names expected;
    };
    // Strict mode replaces singers' names from the table and clears leftovers in empty slots: ids
    // {5, 7, 0, 0} with "old" and "stray" become "Ann", "Bo" and two empty names. Keeping mode
    // only fills blanks, which is why unknown id 9 passes there with "Zed" but is refused in
    // strict mode.
    const Case cases[] = {
        {"strict: singers take their current names", {5, 7, 0, 0}, {"old", "", "stray", ""}, false, true,
         {"Ann", "Bo", "", ""}},
        {"strict: a guest keeps its name", {5, -1, 0, 0}, {"", "Guest", "", ""}, false, true, {"Ann", "Guest", "", ""}},
        {"strict: an unknown singer is refused", {9, 0, 0, 0}, {"Zed", "", "", ""}, false, false,
         {"Zed", "", "", ""}},
        {"keeping: own names stay", {5, 0, 9, 0}, {"Annie", "Duo", "Zed", ""}, true, true,
         {"Annie", "Duo", "Zed", ""}},
        {"keeping: empty own names are filled", {5, 7, 0, 0}, {"", "Bobby", "", ""}, true, true,
         {"Ann", "Bobby", "", ""}},
        {"keeping: the performer is refused", {1, 0, 0, 0}, {"", "", "", ""}, true, false, {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Names are resolved in place, so each row works on a copy. The comparison also runs for
        // refused rows, where the names must come back unchanged.
        Names names = c.names;
        EXPECT_EQ(resolvePartnerNames(lookup, 1, c.ids, names, c.keepOwnNames), c.resolved);
        EXPECT_EQ(names, c.expected);
    }
}

TEST(RecordArithmetic, SaturatesAndClamps) {
    constexpr uint64_t kMax = UINT64_MAX;
    // The first argument is added to the product of the other two: 1 + 2 * 3 = 7. The next rows
    // overflow in the product and then in the sum. The row with a zero factor must return 5, so an
    // overflow test that divides by a factor has to guard against zero.
    EXPECT_EQ(zarn_lib_mul_add_saturating(1, 2, 3), 7u);
    EXPECT_EQ(zarn_lib_mul_add_saturating(0, kMax, 2), kMax);
    EXPECT_EQ(zarn_lib_mul_add_saturating(1, kMax, 1), kMax);
    EXPECT_EQ(zarn_lib_mul_add_saturating(kMax, 0, 0), kMax);
    EXPECT_EQ(zarn_lib_mul_add_saturating(5, 0, kMax), 5u);
    // Both conditions are needed: more than one item, and a size strictly above 134217728 (128
    // MiB).
    EXPECT_TRUE(zarn_lib_is_large_multi(2, 134217729));
    EXPECT_FALSE(zarn_lib_is_large_multi(1, 134217729));
    EXPECT_FALSE(zarn_lib_is_large_multi(2, 134217728));
    EXPECT_EQ(zarn_lib_clamp_workers(0), 1u);
    EXPECT_EQ(zarn_lib_clamp_workers(512), 512u);
    EXPECT_EQ(zarn_lib_clamp_workers(513), 512u);
    EXPECT_TRUE(zarn_lib_both_within_64k(65536, 0));
    EXPECT_FALSE(zarn_lib_both_within_64k(0, 65537));
    EXPECT_EQ(zarn_lib_max(3, 9), 9u);
    EXPECT_EQ(zarn_lib_increment_saturating(41), 42u);
    EXPECT_EQ(zarn_lib_increment_saturating(kMax), kMax);
    struct Verdict {
        uint32_t kind, readOnly, timestampFormat, contentType, verdict;
    };
    // Each row differs from {1, 0, 2, 1} in at most one column, so a changed verdict can be traced
    // to that column.
    const Verdict verdicts[] = {{1, 1, 2, 1, 4}, {2, 0, 2, 1, 8}, {0, 0, 2, 1, 1}, {1, 0, 1, 1, 5},
                                {1, 0, 2, 1, 1}, {1, 0, 2, 3, 7}, {1, 0, 0, 1, 6}};
    for (const Verdict& v : verdicts)
        EXPECT_EQ(zarn_lib_embedded_lyric_verdict(v.kind, v.readOnly, v.timestampFormat, v.contentType), v.verdict)
            << v.kind << v.readOnly << v.timestampFormat << v.contentType;
}

}  // namespace
}  // namespace zarn::core
