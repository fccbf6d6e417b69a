// Karaoke ZIP inspection per archive: the usual two-member song and the
// largest directory the profile allows (4,096 members), from memory so the
// figure is the inspection itself. Reference in the same run: copying the
// bytes the inspection must read (tail, directory, local headers) out of
// the same stream, which no inspection can beat.
#include <benchmark/benchmark.h>

#include <sstream>

#include "../tests/zip_archive_builder.h"
#include "zip_metadata/ruzazid_zip_inspection.h"

namespace zarn::core {
namespace {

using testing::buildZip;
using testing::ZipEntry;

testing::ZipArchive archiveOf(int64_t members) {
    std::vector<ZipEntry> entries = testing::karaokePair("Artist - Title");
    for (int64_t i = 2; i < members; ++i)
        entries.emplace_back("extras/track " + std::to_string(i) + ".txt", std::string(64, 'x'));
    return buildZip(entries);
}

void BM_ZipInspection(benchmark::State& state) {
    std::istringstream stream(archiveOf(state.range(0)).bytes);
    const uint64_t size = stream.str().size();
    for (auto _ : state) benchmark::DoNotOptimize(inspectRuzazidZip(stream, size, {}));
    state.counters["members"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ZipInspection)->Arg(2)->Arg(4096)->Unit(benchmark::kMicrosecond);

void BM_ZipInspectionReadsOnly(benchmark::State& state) {
    const testing::ZipArchive archive = archiveOf(state.range(0));
    std::istringstream stream(archive.bytes);
    std::string buffer(archive.bytes.size(), '\0');
    auto copy = [&](uint64_t offset, uint64_t length) {
        stream.clear();
        stream.seekg(static_cast<std::streamoff>(offset));
        stream.read(buffer.data(), static_cast<std::streamsize>(length));
    };
    const uint64_t size = archive.bytes.size();
    for (auto _ : state) {
        copy(size - std::min<uint64_t>(size, 65557), std::min<uint64_t>(size, 65557));
        copy(archive.directoryOffset, archive.directorySize);
        for (size_t i = 0; i < archive.localOffsets.size(); ++i)
            copy(archive.localOffsets[i], archive.dataOffsets[i] - archive.localOffsets[i]);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_ZipInspectionReadsOnly)->Arg(2)->Arg(4096)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zarn::core
