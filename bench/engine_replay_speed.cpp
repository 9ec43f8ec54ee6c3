// How much faster than real time velmora-replay runs a one-hour session: 100 aim
// samples a second on a slow figure-of-eight, the frame timer's 240 ticks a second,
// and a stamped click every 2 s. Writes the script, runs the real binary on it twice
// (observations written to a file, and none) and prints the ratios.
//
//     engine_replay_speed [seconds]     (default 3600)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

// Generates a timed text script, has a separate process replay it, and judges the run by wall time
// and by lines counted in its captured output. The script is written once and shared by both runs,
// and each run replaces the output file before it is counted. Everything lives in one temporary
// directory that is removed after the loop, whether or not a run failed.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr double kStart = 100;           // s of virtual uptime
constexpr int kSamplesPerSecond = 100;
constexpr int kClickPeriod = 2;          // s
constexpr double kWatchLag = 40;         // s: the watch clock runs this far behind uptime
constexpr double kClickLookBack = 0.03;  // s: the click's stamp is this much before it arrives

// Milliseconds on the watch clock, kept to 16 bits, so the stamp wraps every 65.536 s. Uptime
// 100.01 gives 60010; uptime 105.536 gives 65536, which wraps to 0.
std::uint16_t watchStamp(double uptime) {
    return static_cast<std::uint16_t>(std::llround((uptime - kWatchLag) * 1000) % 65536);
}

// Low byte first, two hex digits a byte. Going through uint16_t gives negatives their two's
// complement form and keeps the shifts non-negative: 2000 (0x07d0) becomes "d007", -1200 (0xfb50)
// becomes "50fb".
void appendInt16(std::string& hex, int value) {
    static const char digits[] = "0123456789abcdef";
    const auto v = static_cast<std::uint16_t>(value);
    for (const int byte : {v & 0xff, v >> 8}) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0xf];
    }
}

// Seven bytes as 14 hex digits: the opcode, then three 16-bit fields. Opcode 0 with 2000, 0 and
// stamp 60010 gives "00d00700006aea".
std::string packet(int opcode, int value, int second, std::uint16_t stamp) {
    std::string hex = opcode == 0 ? "00" : "01";
    appendInt16(hex, value);
    appendInt16(hex, second);
    appendInt16(hex, stamp);
    return hex;
}

void writeSession(const fs::path& path, int seconds) {
    std::ofstream out(path);
    out << "# " << seconds << " s: " << kSamplesPerSecond << " aim samples a second, a click every "
        << kClickPeriod << " s\nstart " << kStart << "\npower 5\n";
    char line[64];
    const int samples = seconds * kSamplesPerSecond;
    for (int i = 1; i <= samples; ++i) {
        const double t = kStart + static_cast<double>(i) / kSamplesPerSecond;
        const double phase = static_cast<double>(i) / kSamplesPerSecond;
        const int left = static_cast<int>(std::lround(2000 * std::sin(phase * 0.7)));
        // Twice the frequency of `left`, which closes the curve into a figure-of-eight about every
        // 9 s.
        const int up = static_cast<int>(std::lround(1200 * std::sin(phase * 1.4)));
        std::snprintf(line, sizeof line, "at %.3f\nwrite ", t);
        out << line << packet(0, left, up, watchStamp(t)) << '\n';
        if (i % (kClickPeriod * kSamplesPerSecond) == 0) {
            // Half a sample interval after this sample, so the script's times keep rising. At i =
            // 200 the click arrives at 102.005 but carries the stamp for 101.975, older than the
            // stamp of the sample just before it.
            const double click = t + 0.005;
            std::snprintf(line, sizeof line, "at %.3f\nwrite ", click);
            out << line << packet(1, 0, 0, watchStamp(click - kClickLookBack)) << '\n';
        }
    }
}

// Runs the replay tool with its standard output into `output`; the wall time in seconds,
// or nothing when it did not exit with 0.
std::optional<double> runReplay(const fs::path& script, const std::optional<fs::path>& observations,
                                const fs::path& output) {
    std::vector<std::string> args{VELMORA_REPLAY};
    if (observations) {
        args.push_back("--out");
        args.push_back(observations->string());
    }
    args.push_back(script.string());
    std::vector<char*> argv;
    // These pointers refer into the strings of `args`, which must not change or grow from here
    // until the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // Returns an error number instead of setting errno. The path is used as it is, without a PATH
    // search.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    // Includes the process's start and exit, as the clock started just before the spawn.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::size_t occurrences(const fs::path& path, const std::string& text) {
    std::ifstream in(path, std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::size_t count = 0;
    // Steps one character past each match, because neighbouring lines share a newline: in
    // "\nclick\nclick\n" the second match begins on the first one's last character.
    for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++count;
    return count;
}

std::size_t lineCount(const fs::path& path) {
    std::ifstream in(path);
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);) ++count;
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, which ends in the usage message.
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 3600;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: engine_replay_speed [seconds]\n");
        return 2;
    }
    std::string dirTemplate = (fs::temp_directory_path() / "velmora-replay-speed-XXXXXX").string();
    // Replaces the X's in place, so `dir` may be built from the string only afterwards.
    if (!mkdtemp(dirTemplate.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = dirTemplate;
    const fs::path script = dir / "session.replay";
    const fs::path observations = dir / "observations.jsonl";
    const fs::path output = dir / "stdout.txt";

    writeSession(script, seconds);
    std::printf("script: %zu lines, %.1f MB, %d s of virtual time\n", lineCount(script),
                static_cast<double>(fs::file_size(script)) / 1e6, seconds);

    std::fflush(stdout);
    int result = 0;
    for (const bool observe : {true, false}) {
        const auto wall = runReplay(script, observe ? std::optional(observations) : std::nullopt, output);
        if (!wall) {
            std::fprintf(stderr, "velmora-replay failed\n");
            result = 1;
            // Leaves the loop rather than returning, so the directory is still removed.
            break;
        }
        // The goal is only printed; missing it does not change the exit status. A 3600 s session
        // meets it in 3.6 s or less.
        std::printf("%s: %.2f s wall, %.0f times faster than real time (goal: at least 1000)\n",
                    observe ? "with observations" : "standard output only", *wall, seconds / *wall);
        if (observe) {
            std::printf("  %zu observations, %.1f MB of standard output\n", lineCount(observations),
                        static_cast<double>(fs::file_size(output)) / 1e6);
        }
        // The session must have gone as written: one connection, every click, no loss.
        const std::size_t clicks = occurrences(output, "\nclick\n");
        const std::size_t connections = occurrences(output, "\nwatch connected\n");
        const std::size_t losses = occurrences(output, "watch lost");
        // Integer division matches the script: 3 s holds one click, at sample 200. A mismatch sets
        // the exit status but lets the next run go ahead.
        if (clicks != static_cast<std::size_t>(seconds / kClickPeriod) || connections != 1 || losses != 0) {
            std::fprintf(stderr, "unexpected session: %zu clicks, %zu connections, %zu losses\n", clicks,
                         connections, losses);
            result = 1;
        }
        std::fflush(stdout);
    }
    fs::remove_all(dir);
    return result;
}
