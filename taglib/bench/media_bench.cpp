// The media adapter on files: a one-byte growth at the head of a 2 GB
// file through replace_span, edits of 50 MB FLAC, Ogg and WAV files and of
// a 500 MB M4A, and
// the inspection of 1,000 tagged files of mixed containers beside TagLib's
// own FileRef read of the same files.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <taglib/fileref.h>
#include <taglib/mp4file.h>
#include <taglib/tag.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/caller_stream.h"
#include "staging/file_system.h"
#include "zarn/tagsmith_media.h"

namespace {

namespace fs = std::filesystem;

// Times tag edits and inspections through the media entry points on files made during the run,
// with TagLib doing comparable work as the yardstick. Fixtures are built on first use by ffmpeg,
// and by mutagen for the small files, under one scratch folder, then reused, so later benchmarks
// meet files that earlier ones have already edited. An edit or inspection travels as an optional
// JSON request over an open descriptor, and a callback reduces the JSON report to one bool. When a
// fixture is missing the benchmark reports itself skipped instead of timing nothing. The TagLib
// M4A case depends on its predecessor having made the file.
constexpr const char* kPython = "/usr/bin/python3";

// A scratch folder for the whole run, removed at exit. The name lives in a
// plain array so that it outlasts the static destructors the exit runs first.
char scratchName[] = "/tmp/tagsmith-media-bench-XXXXXX";

const fs::path& scratch() {
    static const fs::path dir = [] {
        // mkdtemp overwrites the six X characters in place, so the array holds the real folder
        // name from here on and the exit handler can read it without a capture.
        if (!mkdtemp(scratchName)) std::abort();
        // Registered while dir is still being initialised, so at exit dir is destroyed before this
        // handler runs. That is why the handler must use the array and not dir.
        std::atexit([] { fs::remove_all(scratchName); });
        return fs::path(scratchName);
    }();
    return dir;
}

// Both output streams are discarded, so a failing tool shows up only as false. The command goes
// through a shell, and paths are put into it unquoted, which relies on the scratch paths having no
// spaces.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Returns null when the path cannot be opened, which the edit benchmarks use as their test for a
// missing fixture.
std::unique_ptr<tagsmith::staging::HostFile> openFile(const fs::path& path, bool writable) {
    const int descriptor = open(path.c_str(), writable ? O_RDWR : O_RDONLY);
    if (descriptor < 0) return nullptr;
    return std::make_unique<tagsmith::staging::HostFile>(descriptor, nullptr);
}

// A null request asks for an inspection, a non-null one for the edit it describes. The verdict
// comes back through the context pointer, and ok starts false, so a call that never reports counts
// as failed. Output bytes handed to the callback are ignored.
bool answeredOk(tagsmith::staging::HostFile& file, const std::string* request) {
    bool ok = false;
    tagsmith_media_process(
        &tagsmith::staging::HostFile::call, &file, request ? reinterpret_cast<const uint8_t*>(request->data()) : nullptr,
        request ? request->size() : 0,
        [](const char* report, size_t length, const uint8_t*, size_t, void* context) {
            *static_cast<bool*>(context) = std::string_view(report, length).find("\"ok\":true") != std::string_view::npos;
        },
        &ok);
    return ok;
}

void ReplaceSpanGrowsHeadOf2GB(benchmark::State& state) {
    constexpr uint64_t kSize = 2000000000ULL;
    const fs::path path = scratch() / "two-gigabytes.bin";
    {
        // O_TRUNC gives each repetition a fresh file. ftruncate sets the length without writing 2
        // GB of data, which keeps the setup short.
        const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (descriptor < 0 || ftruncate(descriptor, static_cast<off_t>(kSize)) != 0) {
            state.SkipWithError("cannot make the 2 GB file");
            return;
        }
        close(descriptor);
    }
    auto file = openFile(path, true);
    const tagsmith::media::CallerStream stream(&tagsmith::staging::HostFile::call, file.get(), true);
    uint64_t tag = 100;
    for (auto _ : state) {
        // Replaces the first 100 bytes with 101, so everything behind them has to move by one
        // byte. The next pass would replace 101 with 102, as tag follows the new length.
        const tagsmith::Bytes grown(tag + 1, 0x5A);
        if (!stream.replace_span(0, tag, grown).ok()) state.SkipWithError("replace_span failed");
        ++tag;
    }
    // The rate is taken over the full file size, not over the 101 bytes supplied, because the cost
    // lies in moving the tail.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
    // The stream still holds the raw pointer to this object, so it must not be used after the
    // reset.
    file.reset();
    fs::remove(path);
}
// One growth per repetition, each on a newly made file. Wall-clock time is used because time spent
// waiting for the disk does not appear as CPU time.
BENCHMARK(ReplaceSpanGrowsHeadOf2GB)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

// A 50 MB file of noise with a few tags.
fs::path fiftyMegabytes(const std::string& name, const std::string& codec, int seconds) {
    const fs::path path = scratch() / name;
    // The library calls a benchmark function several times, for trial runs and repetitions, and
    // the staged variant asks for the same names. This check makes ffmpeg run once per file.
    if (fs::exists(path)) return path;
    // The result is not checked here: callers notice a failure by the file being absent.
    run("ffmpeg -v error -y -f lavfi -i anoisesrc=d=" + std::to_string(seconds) + ":c=pink:r=48000 -ac 2 " + codec +
        " -metadata title=Start -metadata artist=Bench " + path.string());
    return path;
}

void MediaEdit(benchmark::State& state, const std::string& name, const std::string& codec, int seconds) {
    const fs::path path = fiftyMegabytes(name, codec, seconds);
    auto file = openFile(path, true);
    if (!file) {
        state.SkipWithError("no fixture (ffmpeg missing?)");
        return;
    }
    state.counters["MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
    int n = 0;
    for (auto _ : state) {
        // The first pass sends {"title":"Edited once"} and the second {"title":"Edited twice
        // again"}. Alternating between 11 and 18 characters changes both the value and its length
        // from one pass to the next, so the edit does not settle into rewriting identical data.
        const std::string request = R"({"title":"Edited )" + std::string(++n % 2 ? "once" : "twice again") + R"("})";
        if (!answeredOk(*file, &request)) state.SkipWithError("edit failed");
    }
}
// The same edit as hosts run it on a user's file: staging copy, edit, read-back, rename.
void StagedMediaEdit(benchmark::State& state, const std::string& name, const std::string& codec, int seconds) {
    const fs::path path = fiftyMegabytes(name, codec, seconds);
    // This variant hands over a path and never opens the file itself, so a missing fixture has to
    // be found by asking the file system.
    if (!fs::exists(path)) {
        state.SkipWithError("no fixture (ffmpeg missing?)");
        return;
    }
    const std::string file = path.string();
    int n = 0;
    for (auto _ : state) {
        const std::string request = R"({"title":"Staged )" + std::string(++n % 2 ? "once" : "twice again") + R"("})";
        // Reset for each pass, so that a success left from the previous edit cannot hide a call
        // that gives no report.
        bool ok = false;
        tagsmith_media_edit_file(
            file.data(), file.size(), reinterpret_cast<const uint8_t*>(request.data()), request.size(), nullptr,
            [](const char* report, size_t length, const uint8_t*, size_t, void* context) {
                *static_cast<bool*>(context) = std::string_view(report, length).find("\"ok\":true") != std::string_view::npos;
            },
            &ok);
        if (!ok) state.SkipWithError("staged edit failed");
    }
}

// The durations are chosen per codec to land near 50 MB. For WAV it can be worked out: 260 s x
// 48,000 samples x 2 channels x 2 bytes is 49.92 MB. The compressed formats need longer recordings
// for the same size.
BENCHMARK_CAPTURE(MediaEdit, Flac50MB, "fifty.flac", "-c:a flac", 390)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();
BENCHMARK_CAPTURE(MediaEdit, Ogg50MB, "fifty.ogg", "-c:a libvorbis -q:a 10", 1050)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();
BENCHMARK_CAPTURE(MediaEdit, Wav50MB, "fifty.wav", "-c:a pcm_s16le", 260)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();
BENCHMARK_CAPTURE(StagedMediaEdit, Flac50MB, "fifty.flac", "-c:a flac", 390)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();
BENCHMARK_CAPTURE(StagedMediaEdit, Ogg50MB, "fifty.ogg", "-c:a libvorbis -q:a 10", 1050)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();
BENCHMARK_CAPTURE(StagedMediaEdit, Wav50MB, "fifty.wav", "-c:a pcm_s16le", 260)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

// A 500 MB faststart M4A: every edit adds a 4,000-character custom item,
// more than the free space behind the ilst holds, so the whole media data
// moves and its chunk offsets with it. (A growing single field would soon
// pass the 4,096-character value limit and turn read only.)
int mp4Items = 0;

void Mp4EditGrowsPastPadding500MB(benchmark::State& state) {
    const fs::path path = scratch() / "five-hundred.m4a";
    // Made once and kept, so each repetition starts from the file as the last one left it, with
    // the earlier custom items still inside.
    if (!fs::exists(path)) {
        run("ffmpeg -v error -y -f lavfi -i anoisesrc=d=2700:c=white:r=48000 -ac 2 -c:a alac -movflags +faststart "
            "-metadata title=Start " + path.string());
    }
    auto file = openFile(path, true);
    if (!file) {
        state.SkipWithError("no fixture (ffmpeg missing?)");
        return;
    }
    state.counters["MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
    for (auto _ : state) {
        // The first request reads {"__custom":{"Bench1":["ccc..."]}}. The counter is global
        // because each repetition calls this function anew for a single iteration: a local one
        // would restart at 1 and set the same item again instead of adding another.
        const std::string request =
            R"({"__custom":{"Bench)" + std::to_string(++mp4Items) + R"(":[")" + std::string(4000, 'c') + R"("]}})";
        if (!answeredOk(*file, &request)) state.SkipWithError("edit failed");
    }
}
// A single iteration per repetition limits the growth of the shared file to five items.
BENCHMARK(Mp4EditGrowsPastPadding500MB)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

// The reference: TagLib's own MP4 writer making the same growth in the same file.
void TagLibMp4EditGrowsPastPadding500MB(benchmark::State& state) {
    const fs::path path = scratch() / "five-hundred.m4a";
    // This benchmark does not build the file itself, so a filter that leaves out the one before it
    // ends here.
    if (!fs::exists(path)) {
        state.SkipWithError("no fixture (run after Mp4EditGrowsPastPadding500MB)");
        return;
    }
    for (auto _ : state) {
        // Constructed inside the loop, so opening and parsing the file count towards TagLib's
        // time.
        TagLib::MP4::File file(path.c_str());
        // Continues the shared counter, so after five adapter edits the first name here ends in
        // Bench6 and adds an item where a reused name would replace one.
        file.tag()->setItem("----:com.apple.iTunes:Bench" + TagLib::String::number(++mp4Items),
                            TagLib::MP4::Item(TagLib::StringList(TagLib::String(std::string(4000, 'c')))));
        if (!file.save()) state.SkipWithError("TagLib save failed");
    }
}
BENCHMARK(TagLibMp4EditGrowsPastPadding500MB)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

// 1,000 small files: eight containers, tagged by mutagen, 125 copies each.
const std::vector<fs::path>& thousandFiles() {
    static const std::vector<fs::path> files = [] {
        std::vector<fs::path> out;
        const fs::path dir = scratch() / "library";
        fs::create_directories(dir);
        // The extension also tells ffmpeg which container to write; raw AAC names its ADTS format
        // explicitly.
        const std::pair<const char*, const char*> kinds[] = {
            {"mp3", "-c:a libmp3lame"}, {"aac", "-c:a aac -f adts"}, {"wav", "-c:a pcm_s16le"}, {"aiff", "-c:a pcm_s16be"},
            {"flac", "-c:a flac"},      {"ogg", "-c:a libvorbis"},   {"opus", "-c:a libopus"}, {"spx", "-c:a libspeex"},
        };
        std::ofstream script(dir / "tag.py");
        // The script tags by container: Vorbis comments for the Ogg family and FLAC, an ID3 tag
        // placed through mutagen's own file type for WAV and AIFF, and a plain ID3 tag written
        // straight to the file for MP3 and AAC.
        script << "import sys, mutagen, mutagen.id3\nfrom mutagen.id3 import ID3, TIT2, TPE1, TALB, TRCK\n"
                  "for p in sys.argv[1:]:\n"
                  "    if p.endswith(('.flac', '.ogg', '.opus', '.spx')):\n"
                  "        f = mutagen.File(p)\n"
                  "        if f.tags is None: f.add_tags()\n"
                  "        f.tags.update({'TITLE': 'Song', 'ARTIST': 'Singer', 'ALBUM': 'Album', 'TRACKNUMBER': '3'})\n"
                  "        f.save()\n"
                  "        continue\n"
                  "    t = ID3()\n"
                  "    for frame in (TIT2(encoding=3, text='Song'), TPE1(encoding=3, text='Singer'), TALB(encoding=3, text='Album'), TRCK(encoding=3, text='3')):\n"
                  "        t.add(frame)\n"
                  "    if p.endswith('.wav') or p.endswith('.aiff'):\n"
                  "        f = mutagen.File(p)\n"
                  "        f.add_tags()\n"
                  "        f.tags.update(t)\n"
                  "        f.save()\n"
                  "    else:\n"
                  "        t.save(p)\n";
        // Flushes the script to disk before Python is started on it.
        script.close();
        std::string tagged = std::string(kPython) + " " + (dir / "tag.py").string();
        std::vector<fs::path> seeds;
        for (const auto& [extension, codec] : kinds) {
            const fs::path seed = dir / (std::string("seed.") + extension);
            // An encoder missing from ffmpeg drops its kind rather than stopping the build. Seven
            // kinds give 875 files, which the callers' check for exactly 1000 then turns into a
            // skip.
            if (!run("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=3 " + std::string(codec) + " " + seed.string())) continue;
            tagged += " " + seed.string();
            seeds.push_back(seed);
        }
        // All seeds are tagged by one Python process; if it fails the list stays empty and both
        // users skip.
        if (!run(tagged)) return out;
        // Copies form the outer loop, so neighbours in the list differ in container: 0-seed.mp3,
        // 0-seed.aac, 0-seed.wav and so on.
        for (int copy = 0; copy < 125; ++copy) {
            for (const auto& seed : seeds) {
                const fs::path target = dir / (std::to_string(copy) + "-" + seed.filename().string());
                fs::copy_file(seed, target, fs::copy_options::overwrite_existing);
                out.push_back(target);
            }
        }
        return out;
    }();
    return files;
}

void InspectThousandFiles(benchmark::State& state) {
    // Fetched before the loop, so building the library stays out of the measurement.
    const auto& files = thousandFiles();
    if (files.size() != 1000) {
        state.SkipWithError("fixtures missing (ffmpeg or mutagen)");
        return;
    }
    for (auto _ : state) {
        for (const auto& path : files) {
            // Opening is part of the timed work, as it is for FileRef below.
            auto file = openFile(path, false);
            if (!file || !answeredOk(*file, nullptr)) state.SkipWithError(("inspection failed: " + path.string()).c_str());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * files.size()));
}
BENCHMARK(InspectThousandFiles)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

// The reference: TagLib's FileRef reading the tags (no audio properties) of the same files.
void TaglibFileRefThousandFiles(benchmark::State& state) {
    const auto& files = thousandFiles();
    if (files.size() != 1000) {
        state.SkipWithError("fixtures missing (ffmpeg or mutagen)");
        return;
    }
    for (auto _ : state) {
        size_t titled = 0;
        for (const auto& path : files) {
            // The false turns off reading of audio properties, leaving only the tag work to
            // compare.
            TagLib::FileRef ref(path.c_str(), false);
            // A file without a readable title merely lowers the count; it does not fail the run as
            // a bad inspection does above.
            if (!ref.isNull() && ref.tag() && !ref.tag()->title().isEmpty()) ++titled;
        }
        benchmark::DoNotOptimize(titled);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * files.size()));
}
BENCHMARK(TaglibFileRefThousandFiles)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

}  // namespace
