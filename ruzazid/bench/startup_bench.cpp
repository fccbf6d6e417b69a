// zarn-ruzazid as a process, beside its references, each run the same way:
// exec to "Ready" and to the first frame drawn after it, against a bare
// Qt Quick window program; the capabilities command against a bare program
// linked to the same Qt modules; and the data encoding of a 64 MiB document
// (throughput and peak memory) against zarn-tagsmith, which shares it.
// Every run gets a fresh private home, headless.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

// Runs each measured program as a child process and times it on a steady clock from just before
// the spawn. BenchHome supplies the folders and the environment, runChild spawns the program,
// follows its standard error and reaps it, and the three benchmark bodies turn the ChildResult
// into a manual iteration time. Results start out as -1, so a body checks that its run got far
// enough before it reports, and ends the benchmark if not. Both encoders read one shared document,
// written on first use.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::size_t kDocumentBytes = 64 * 1024 * 1024;

// A private home the way a fresh user account looks; removed afterwards.
class BenchHome {
 public:
  BenchHome() {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable string and
    // afterwards holds the real path.
    std::string pattern = (fs::temp_directory_path() / "zarn-startup-bench-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    for (const char* folder : {".config", ".local/share", ".cache", "runtime"}) fs::create_directories(path_ / folder);
    // The XDG rules ask for a runtime directory that only its owner can enter, mode 0700.
    fs::permissions(path_ / "runtime", fs::perms::owner_all);
  }
  ~BenchHome() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // Each object owns its folder; a copy would remove it while the other was still using it.
  BenchHome(const BenchHome&) = delete;
  BenchHome& operator=(const BenchHome&) = delete;

  std::vector<std::string> environment() const {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
      const std::string variable = *entry;
      // rfind with position 0 tests for a prefix. An inherited QT_SCALE_FACTOR=2 is dropped and
      // PATH is kept, so the caller's own Qt, XDG and ZARN_ settings cannot change a run.
      if (variable.rfind("ZARN_", 0) != 0 && variable.rfind("QT_", 0) != 0 && variable.rfind("HOME=", 0) != 0 &&
          variable.rfind("XDG_", 0) != 0) {
        variables.push_back(variable);
      }
    }
    variables.push_back("HOME=" + path_.string());
    variables.push_back("XDG_CONFIG_HOME=" + (path_ / ".config").string());
    variables.push_back("XDG_DATA_HOME=" + (path_ / ".local/share").string());
    variables.push_back("XDG_CACHE_HOME=" + (path_ / ".cache").string());
    variables.push_back("XDG_RUNTIME_DIR=" + (path_ / "runtime").string());
    variables.push_back("QT_QPA_PLATFORM=offscreen");
    // Every rendered frame is announced on standard error.
    variables.push_back("QT_LOGGING_RULES=qt.scenegraph.time.renderloop=true");
    variables.push_back("TZ=UTC");
    return variables;
  }

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Times are seconds since the spawn, and -1 means the point was not reached. An exitStatus of -1
// also stands for a child ended by a signal.
struct ChildResult {
  double readySeconds = -1;
  double frameSeconds = -1;
  double exitSeconds = -1;
  int exitStatus = -1;
  long peakRssKiB = 0;
};

// Runs the program with standard output discarded. With `untilFrame` it
// watches standard error for "Ready" and the first frame after it, then kills
// the program (its shutdown is not what is measured); otherwise it waits for the exit.
ChildResult runChild(const std::vector<std::string>& arguments, const BenchHome& home, bool untilFrame) {
  ChildResult result;
  int errors[2];
  if (::pipe2(errors, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // Both pipe ends close on exec, but the duplicate on descriptor 2 does not inherit that flag, so
  // standard error is the child's only link to the pipe.
  posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, home.path().c_str());
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // envp only points into these strings, so the vector must stay alive and unchanged until the
  // spawn.
  const std::vector<std::string> environment = home.environment();
  std::vector<char*> envp;
  for (const std::string& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);

  // The clock starts after the arguments and environment are built, so the preparation is not
  // counted.
  const Clock::time_point start = Clock::now();
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  // The parent's own write end is closed next. While it stayed open, read would not report the end
  // of the stream after the child exits.
  posix_spawn_file_actions_destroy(&actions);
  ::close(errors[1]);
  if (spawned != 0) {
    ::close(errors[0]);
    return result;
  }
  const auto seconds = [start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  std::string pending;
  const Clock::time_point deadline = start + std::chrono::seconds(60);
  bool open = true;
  while (open && Clock::now() < deadline && (!untilFrame || result.frameSeconds < 0)) {
    pollfd watch{errors[0], POLLIN, 0};
    // The 100 ms limit brings the loop back to check the deadline even when the child prints
    // nothing.
    if (::poll(&watch, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t count = ::read(errors[0], buffer, sizeof buffer);
    if (count <= 0) {
      open = false;
      break;
    }
    pending.append(buffer, static_cast<std::size_t>(count));
    // A read can stop in the middle of a line, so the rest waits in `pending`: "Rea" followed by
    // "dy\n" is seen as one line. The erase runs after each line is handled.
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      const std::string line = pending.substr(0, end);
      // Only the end of the line has to match, which allows a logging prefix. Frames drawn before
      // "Ready" are ignored, and the else keeps one line from counting as both.
      if (result.readySeconds < 0 && line.size() >= 5 && line.compare(line.size() - 5, 5, "Ready") == 0) {
        result.readySeconds = seconds();
      } else if (result.readySeconds >= 0 && result.frameSeconds < 0 &&
                 line.find("Frame rendered") != std::string::npos) {
        result.frameSeconds = seconds();
      }
    }
  }
  // The child has not been reaped yet, so its pid cannot belong to another process, even if it has
  // already exited.
  if (untilFrame) ::kill(pid, SIGKILL);
  int status = 0;
  // wait4 reports the usage of this one child; getrusage for children would give the largest peak
  // among all those reaped so far.
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  result.exitSeconds = seconds();
  ::close(errors[0]);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.peakRssKiB = usage.ru_maxrss;
  return result;
}

void startToFrame(benchmark::State& state, const char* program) {
  for (auto _ : state) {
    // A new home for each iteration means no run finds files left by the one before. Manual timing
    // leaves its creation and removal out.
    BenchHome home;
    const ChildResult run = runChild({program}, home, true);
    if (run.readySeconds < 0 || run.frameSeconds < 0) {
      state.SkipWithError("the program did not reach Ready and a frame");
      return;
    }
    state.SetIterationTime(run.frameSeconds);
    state.counters["readyMs"] = run.readySeconds * 1000;
    state.counters["frameMs"] = run.frameSeconds * 1000;
  }
}

void commandToExit(benchmark::State& state, std::vector<std::string> arguments) {
  for (auto _ : state) {
    BenchHome home;
    const ChildResult run = runChild(arguments, home, false);
    if (run.exitStatus != 0) {
      state.SkipWithError("the command failed");
      return;
    }
    state.SetIterationTime(run.exitSeconds);
  }
}

// One JSON document just under the commands' 64 MiB input limit: an array of song records.
const std::string& documentPath() {
  static const std::string path = [] {
    // The process id keeps two benchmark runs at the same time from sharing a file.
    const fs::path file = fs::temp_directory_path() / ("zarn-startup-bench-" + std::to_string(::getpid()) + ".json");
    std::ofstream out(file, std::ios::binary);
    const std::string record =
        R"({"artist":"The Lanterns","title":"Night Drive","singers":["Ana","Bo"],"key":-2,"tempo":1.25,"done":false})";
    // Counts the opening bracket.
    std::size_t written = 1;
    out << '[';
    // The 2 leaves room for a comma and the closing bracket, so the finished file stays below
    // kDocumentBytes.
    for (bool first = true; written + record.size() + 2 < kDocumentBytes; first = false) {
      if (!first) {
        out << ',';
        ++written;
      }
      out << record;
      written += record.size();
    }
    out << ']';
    // The handler builds the name again, exactly as above, because it captures nothing and the
    // static path is already destroyed when it runs.
    std::atexit([] {
      std::error_code ignored;
      fs::remove(fs::temp_directory_path() / ("zarn-startup-bench-" + std::to_string(::getpid()) + ".json"), ignored);
    });
    return file.string();
  }();
  return path;
}

void encodeDocument(benchmark::State& state, const char* program) {
  const std::string& document = documentPath();
  const double mebibytes = static_cast<double>(fs::file_size(document)) / (1024.0 * 1024.0);
  for (auto _ : state) {
    BenchHome home;
    const ChildResult run = runChild({program, "data", "encode", document}, home, false);
    if (run.exitStatus != 0) {
      state.SkipWithError("the encoding failed");
      return;
    }
    state.SetIterationTime(run.exitSeconds);
    // A 64 MiB document encoded in half a second gives 128 MiB/s.
    state.counters["MiB/s"] = mebibytes / run.exitSeconds;
    state.counters["peakRssMiB"] = static_cast<double>(run.peakRssKiB) / 1024.0;
  }
}

void applyRuns(benchmark::internal::Benchmark* bench) {
  // Each repetition is a single process run, and only the aggregates over the 7 are printed. With
  // one iteration, the counters set in the loops belong to exactly that run.
  bench->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true);
}

}  // namespace

BENCHMARK_CAPTURE(startToFrame, ruzazid, ZARN_RUZAZID_BIN)->Apply(applyRuns);
BENCHMARK_CAPTURE(startToFrame, bare_quick_window, ZARN_BARE_QUICK_WINDOW_BIN)->Apply(applyRuns);
BENCHMARK_CAPTURE(commandToExit, ruzazid_capabilities, std::vector<std::string>{ZARN_RUZAZID_BIN, "capabilities"})
    ->Apply(applyRuns);
BENCHMARK_CAPTURE(commandToExit, bare_line_program, std::vector<std::string>{ZARN_BARE_LINE_PROGRAM_BIN})
    ->Apply(applyRuns);
BENCHMARK_CAPTURE(encodeDocument, ruzazid, ZARN_RUZAZID_BIN)->Apply(applyRuns);
BENCHMARK_CAPTURE(encodeDocument, tagsmith, ZARN_TAGSMITH_BIN)->Apply(applyRuns);
