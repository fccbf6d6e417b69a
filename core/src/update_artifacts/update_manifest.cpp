/*
 * Judges facts already taken from an update manifest and answers with small numeric codes, never
 * with exceptions from the C entry points. The namespace functions are thin adapters: they split
 * string views into pointer and length pairs and call the extern "C" functions below, where the
 * rules live. Each C function checks its pointers and lengths before it reads any text, and digest
 * and version syntax is left to the version_text helpers. No state is kept between calls, so the
 * three checks can run in any order.
 */
#include "update_artifacts/update_manifest.h"

#include <cmath>

#include "boundary/view_check.h"
#include "update_artifacts/version_text.h"

namespace zarn::core {
namespace {

// Equals 2^31, which a double holds exactly, and the limit is inclusive: 2147483648 passes and
// 2147483649 gets code 3.
constexpr double kLargestArtifact = 2147483648.0;
// Five low bits, all of which must be set; higher bits are ignored.
constexpr uint32_t kAllUrlFacts = 0x1F;
constexpr uint32_t kAllIdentityFacts = 0x7;

// The view borrows the caller's bytes. Call it only after viewWellFormed has accepted the same
// pointer and length.
std::string_view asText(const char* data, uint64_t length) noexcept {
    return std::string_view(data, static_cast<size_t>(length));
}

}  // namespace

UpdateArtifactNumbers checkArtifactNumbers(double size, uint32_t urlFacts, std::string_view sha256) noexcept {
    UpdateArtifactNumbers numbers{};
    // A false return means the arguments were refused and the slot holds no verdict, so the caller
    // is given code 3 with size 0, the same answer as for an unusable size.
    if (!zarn_lib_update_manifest_numbers(size, urlFacts, sha256.data(), sha256.size(), &numbers))
        return UpdateArtifactNumbers{3, 0};
    return numbers;
}

int64_t selectUpdateArtifact(const std::vector<std::pair<std::string, std::string>>& artifacts,
                             std::string_view platform, std::string_view architecture, bool manifestIsPackage) {
    // The views point into the caller's strings, which outlive the call, and keep their order, so
    // a returned index is valid for `artifacts` too. Building this vector can throw on allocation
    // failure, which is why this wrapper is not noexcept.
    std::vector<UpdateArtifactView> views;
    views.reserve(artifacts.size());
    for (const auto& [artifactPlatform, artifactArchitecture] : artifacts)
        views.push_back(UpdateArtifactView{artifactPlatform.data(), artifactPlatform.size(),
                                           artifactArchitecture.data(), artifactArchitecture.size()});
    return zarn_lib_update_artifact_select(views.data(), views.size(), platform.data(), platform.size(),
                                           architecture.data(), architecture.size(), manifestIsPackage);
}

uint32_t checkManifestIdentity(std::string_view product, std::string_view channel, std::string_view expectedChannel,
                               std::string_view version, std::string_view minimumVersion, uint32_t facts) noexcept {
    return zarn_lib_update_manifest_identity(product.data(), product.size(), channel.data(), channel.size(),
                                             expectedChannel.data(), expectedChannel.size(), version.data(),
                                             version.size(), minimumVersion.data(), minimumVersion.size(), facts);
}

}  // namespace zarn::core

using namespace zarn::core;

extern "C" bool zarn_lib_update_manifest_numbers(double size, uint32_t urlFacts, const char* sha256,
                                                 uint64_t sha256Length, UpdateArtifactNumbers* numbers) noexcept {
    // Returning false leaves the result slot unwritten; true only means that a code was written,
    // not that the artifact is acceptable.
    if (!viewWellFormed(sha256, sha256Length) || !slotWellFormed(numbers)) return false;
    // The digest is read-only input, so a result slot sharing bytes with it is refused before
    // anything is stored.
    if (viewsOverlap(sha256, sha256Length, numbers, sizeof *numbers)) return false;
    // Written so that NaN fails every comparison and lands in code 3.
    bool wholeInRange = std::isfinite(size) && size >= 1.0 && size <= kLargestArtifact && std::floor(size) == size;
    // For example, 0.0 and 1048576.5 both end here: the first is below 1, the second differs from
    // its floor.
    if (!wholeInRange) {
        *numbers = UpdateArtifactNumbers{3, 0};
        return true;
    }
    // The cast is exact because the range check came first; converting NaN or an out-of-range
    // double to an integer is undefined behaviour.
    uint64_t whole = static_cast<uint64_t>(size);
    // Facts 0x1F and 0x3F both pass, while 0x1E lacks a bit and leads to code 4. Code 4 still
    // reports the checked size.
    bool urlUsable = (urlFacts & kAllUrlFacts) == kAllUrlFacts;
    *numbers = UpdateArtifactNumbers{urlUsable && isSha256Text(asText(sha256, sha256Length)) ? 0u : 4u, whole};
    return true;
}

// Returns the index of the first fitting artifact. -1 covers both refused arguments and no match;
// -2 is kept for an empty list when manifestIsPackage is set.
extern "C" int64_t zarn_lib_update_artifact_select(const UpdateArtifactView* artifacts, uint64_t count,
                                                   const char* platform, uint64_t platformLength,
                                                   const char* architecture, uint64_t architectureLength,
                                                   bool manifestIsPackage) noexcept {
    if (!viewWellFormed(platform, platformLength) || !viewWellFormed(architecture, architectureLength)) return -1;
    // Decided before the artifacts pointer is looked at, so an empty list may come with any
    // pointer.
    if (count == 0) return manifestIsPackage ? -2 : -1;
    // The count limit keeps the byte length from wrapping: with 32-byte views, 2^58 * 32 = 2^63
    // still fits in 64 bits. Alignment is checked because indexing a misaligned array is
    // undefined.
    if (count > (uint64_t{1} << 58) || !viewWellFormed(artifacts, count * sizeof(UpdateArtifactView)) ||
        reinterpret_cast<uintptr_t>(artifacts) % alignof(UpdateArtifactView) != 0)
        return -1;
    std::string_view wantedPlatform = asText(platform, platformLength);
    std::string_view wantedArchitecture = asText(architecture, architectureLength);
    // Entries are checked as they are reached: a malformed one before the first match ends the
    // search with -1, one after it is not looked at.
    for (uint64_t i = 0; i < count; ++i) {
        const UpdateArtifactView& a = artifacts[i];
        if (!viewWellFormed(a.platform, a.platformLength) || !viewWellFormed(a.architecture, a.architectureLength))
            return -1;
        std::string_view p = asText(a.platform, a.platformLength);
        std::string_view arch = asText(a.architecture, a.architectureLength);
        // An empty field fits every computer, and the earliest fit wins over a more exact later
        // one. Wanting linux/x64 from (linux, arm64), (linux, empty), (linux, x64) gives index 1.
        if ((p.empty() || p == wantedPlatform) && (arch.empty() || arch == wantedArchitecture))
            return static_cast<int64_t>(i);
    }
    return -1;
}

extern "C" uint32_t zarn_lib_update_manifest_identity(const char* product, uint64_t productLength,
                                                      const char* channel, uint64_t channelLength,
                                                      const char* expectedChannel, uint64_t expectedLength,
                                                      const char* version, uint64_t versionLength,
                                                      const char* minimumVersion, uint64_t minimumLength,
                                                      uint32_t facts) noexcept {
    if (!viewWellFormed(product, productLength) || !viewWellFormed(channel, channelLength) ||
        !viewWellFormed(expectedChannel, expectedLength) || !viewWellFormed(version, versionLength) ||
        !viewWellFormed(minimumVersion, minimumLength))
        return 1;
    // Code 1 takes precedence over code 2. Strict version syntax applies, so "1.02.3" is refused
    // here.
    if (asText(product, productLength) != "zarn" ||
        asText(channel, channelLength) != asText(expectedChannel, expectedLength) ||
        !isVersionText(asText(version, versionLength), true))
        return 1;
    // Reached only once product, channel and version have passed, so code 2 means that a fact bit
    // or the minimum version failed.
    if ((facts & kAllIdentityFacts) == kAllIdentityFacts && isVersionText(asText(minimumVersion, minimumLength), true))
        return 0;
    return 2;
}
