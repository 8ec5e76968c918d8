// Reading speed: diagmin's "%d" reading against the C library's
// fscanf(f, "%hd", &x) on the same bytes from the same kind of source (a
// file in memory, read with read(2)), and against two floors: plain read(2)
// of those bytes into the same size of buffer, doing nothing with them, and
// the same reads each followed by one load from every 64-byte cache line of
// the block: what any reading that looks at every byte must bring back from
// the caches after the copy. After the runs it prints diagmin's speed as a
// ratio of each.
#include "read_number.h"

#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>

namespace {

// A memory-backed file holding `content`.
class MemoryFile {
public:
    // A failed memfd_create leaves -1 here, so the first write of non-empty content fails and the
    // loop below aborts.
    explicit MemoryFile(const std::string& content) : fd_(memfd_create("bench", MFD_CLOEXEC)) {
        // One write may take only part of a large content, so the loop goes on from what was
        // taken. A short file would skew the byte rates.
        std::size_t done = 0;
        while (done < content.size()) {
            const ssize_t n = write(fd_, content.data() + done, content.size() - done);
            if (n <= 0) std::abort();
            done += static_cast<std::size_t>(n);
        }
        size_ = content.size();
    }
    ~MemoryFile() { close(fd_); }
    // The descriptor has one owner: a copy would close it a second time.
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    [[nodiscard]] int fd() const { return fd_; }
    [[nodiscard]] std::size_t size() const { return size_; }
    // Moves the kernel's offset, not the object, so a const file can be rewound. Every reader of
    // this descriptor shares that offset, and a finished pass leaves it at the end.
    void rewind() const { lseek(fd_, 0, SEEK_SET); }

private:
    int fd_;
    std::size_t size_ = 0;
};

// The fixed seed gives the same text on every run. About one separator in four is a line end. The
// longest item, "-32768 ", has 7 bytes, so the text ends at most 6 bytes past 8 MiB.
std::string ordinary_input() {
    std::mt19937 random(1);
    std::uniform_int_distribution<int> value(-32768, 32767);
    std::uniform_int_distribution<int> row(0, 3);
    std::string text;
    while (text.size() < (8u << 20)) {
        text += std::to_string(value(random));
        text += row(random) == 0 ? '\n' : ' ';
    }
    return text;
}

std::string white_space_input() {
    // Blank lines, indentation and trailing blanks, as in a hand-made file.
    const std::string pattern = "    \t  \n\n  \t\t\t      \r\n       \n";
    std::string text;
    while (text.size() < (64u << 20)) text += pattern;
    // The closing digit ends the run, so a pass yields exactly one number and numbers/s counts
    // passes here.
    return text + "1";
}

std::string digits_input() {
    // Long numbers of leading zeros, each within the reading's width limit.
    std::string number(4095, '0');
    // A number and its blank take 4097 bytes, so 16381 of them are needed to reach 64 MiB.
    number += "7 ";
    std::string text;
    while (text.size() < (64u << 20)) text += number;
    return text;
}

// All three files are built on the first call and kept until exit. The benchmarks call this before
// their timed loops, so the building is not measured.
const MemoryFile& input(const std::string& kind) {
    static const std::map<std::string, MemoryFile> files = [] {
        std::map<std::string, MemoryFile> made;
        // Built in place inside the map, because a MemoryFile can be neither copied nor moved.
        made.emplace(std::piecewise_construct, std::forward_as_tuple("Ordinary"),
                     std::forward_as_tuple(ordinary_input()));
        made.emplace(std::piecewise_construct, std::forward_as_tuple("WhiteSpace"),
                     std::forward_as_tuple(white_space_input()));
        made.emplace(std::piecewise_construct, std::forward_as_tuple("Digits"), std::forward_as_tuple(digits_input()));
        return made;
    }();
    return files.at(kind);
}

// An InputStream source has no error result: a failed read becomes 0, the same as end of input.
std::size_t read_fd(void* context, char* buffer, std::size_t size) {
    const ssize_t n = read(*static_cast<int*>(context), buffer, size);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void diagmin_reading(benchmark::State& state, const std::string& kind) {
    const MemoryFile& file = input(kind);
    int fd = file.fd();
    std::int64_t numbers = 0;
    for (auto _ : state) {
        file.rewind();
        // A fresh stream for each pass starts with nothing buffered and no Ctrl-Z remembered. Its
        // constructor does not fill the large buffer, so that adds no cost per pass.
        console::InputStream in(read_fd, &fd);
        std::int16_t cell = 0;
        while (console::read_number(in, cell) == 1) ++numbers;
        benchmark::DoNotOptimize(cell);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
    state.counters["numbers/s"] = benchmark::Counter(static_cast<double>(numbers), benchmark::Counter::kIsRate);
}

void fscanf_reading(benchmark::State& state, const std::string& kind) {
    const MemoryFile& file = input(kind);
    // The stream gets a duplicate descriptor, so fclose below leaves the file's own open for the
    // other benchmarks.
    FILE* stream = fdopen(dup(file.fd()), "r");
    std::int64_t numbers = 0;
    for (auto _ : state) {
        // Also clears the end-of-file mark that the previous pass left on the stream.
        std::rewind(stream);
        short cell = 0;
        while (std::fscanf(stream, "%hd", &cell) == 1) ++numbers;
        benchmark::DoNotOptimize(cell);
    }
    std::fclose(stream);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
    state.counters["numbers/s"] = benchmark::Counter(static_cast<double>(numbers), benchmark::Counter::kIsRate);
}

void read_floor(benchmark::State& state, const std::string& kind) {
    const MemoryFile& file = input(kind);
    static char buffer[256 * 1024];  // the size of diagmin's input buffer
    for (auto _ : state) {
        file.rewind();
        while (read(file.fd(), buffer, sizeof buffer) > 0) {
        }
        benchmark::DoNotOptimize(buffer);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
}

void touch_floor(benchmark::State& state, const std::string& kind) {
    const MemoryFile& file = input(kind);
    constexpr std::size_t cache_line = 64;
    alignas(cache_line) static char buffer[256 * 1024];
    for (auto _ : state) {
        file.rewind();
        ssize_t n = 0;
        while ((n = read(file.fd(), buffer, sizeof buffer)) > 0) {
            unsigned char seen = 0;
            for (std::size_t at = 0; at < static_cast<std::size_t>(n); at += cache_line) {
                seen |= static_cast<unsigned char>(buffer[at]);
            }
            benchmark::DoNotOptimize(seen);
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
}

// Keeps each benchmark's time per iteration (the mean, when repeated), to
// print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
            // The other aggregates share the run's name, so without this test a median or a
            // deviation would replace the time.
            if (run.run_type == Run::RT_Iteration || mean) seconds_[run.run_name.str()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void print_ratios() const {
        std::printf("\nSpeed of diagmin's reading, as a multiple of:\n");
        std::printf("%-12s %12s %12s %12s\n", "input", "fscanf", "read floor", "touch floor");
        for (const char* kind : {"Ordinary", "WhiteSpace", "Digits"}) {
            const double ours = time_of(kind, "diagmin");
            if (ours <= 0) continue;  // filtered out
            std::printf("%-12s %12.2f %12.2f %12.2f\n", kind, time_of(kind, "fscanf") / ours,
                        time_of(kind, "read_floor") / ours, time_of(kind, "touch_floor") / ours);
        }
    }

private:
    [[nodiscard]] double time_of(const std::string& kind, const std::string& reader) const {
        // UseRealTime appends the last part of the name, as in "Digits/fscanf/real_time". The key
        // must match what main registers, or the lookup gives 0.
        const auto found = seconds_.find(kind + "/" + reader + "/real_time");
        return found == seconds_.end() ? 0.0 : found->second;
    }
    // Holds milliseconds, the unit main registers for every benchmark; the ratios cancel it.
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    for (const char* kind : {"Ordinary", "WhiteSpace", "Digits"}) {
        const std::string name(kind);
        benchmark::RegisterBenchmark((name + "/diagmin").c_str(), diagmin_reading, name)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/fscanf").c_str(), fscanf_reading, name)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/read_floor").c_str(), read_floor, name)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/touch_floor").c_str(), touch_floor, name)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
