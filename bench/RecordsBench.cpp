// Load and save of a full character record and of a server record with
// 1,000 guilds, side by side with the Protocol Buffers library's parse and
// serialize of the same bytes. After the runs it prints, per record and
// direction, our time divided by the library's: at most 1 means we are at
// least as fast. Each side runs five times and counts its fastest CPU time,
// so other work on a shared machine disturbs the ratio as little as possible.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "RecordMessages.pb.h"
#include "RecordSamples.h"
#include "records/DBSave.h"

namespace olvek::records {
namespace {

const std::string& CharacterBytes() {
    // 200 items with attribute lists and properties, 50 skills, 100 mails
    // with five attached items each, a stall and three relation lists.
    static const std::string bytes = [] {
        const TBytes saved = samples::MakeCharacter({.itemsPerContainer = 50,
                                                     .stallItems = 10,
                                                     .skills = 50,
                                                     .mails = 100,
                                                     .relationsPerList = 20})
                                 .SaveToBytes();
        return std::string(saved.begin(), saved.end());
    }();
    return bytes;
}

const std::string& ServerBytes() {
    static const std::string bytes = [] {
        const TBytes saved =
            samples::MakeServer({.guilds = 1000, .stores = 20, .mails = 50, .containers = 5})
                .SaveToBytes();
        return std::string(saved.begin(), saved.end());
    }();
    return bytes;
}

using TBytesSource = const std::string& (*)();

void CountBytes(benchmark::State& state, const std::string& bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
}

// Each iteration loads into a fresh record, as each parse starts from a fresh message.
template <class Record>
void OursLoad(benchmark::State& state, TBytesSource source) {
    const std::string& bytes = source();
    for (auto _ : state) {
        Record record;
        record.LoadFromMem(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        benchmark::DoNotOptimize(record);
    }
    CountBytes(state, bytes);
}

template <class Message>
void LibraryParse(benchmark::State& state, TBytesSource source) {
    const std::string& bytes = source();
    for (auto _ : state) {
        Message message;
        if (!message.ParseFromString(bytes)) {
            state.SkipWithError("the library refused the bytes");
            break;
        }
        benchmark::DoNotOptimize(message);
    }
    CountBytes(state, bytes);
}

// Both sides reuse their output buffer across iterations.
template <class Record>
void OursSave(benchmark::State& state, TBytesSource source) {
    const std::string& bytes = source();
    Record record;
    record.LoadFromMem(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    TProtoBufOutput output;
    for (auto _ : state) {
        output.Clear();
        record.SaveToBuf(output);
        benchmark::DoNotOptimize(output.Data());
    }
    CountBytes(state, bytes);
}

template <class Message>
void LibrarySerialize(benchmark::State& state, TBytesSource source) {
    const std::string& bytes = source();
    Message message;
    message.ParseFromString(bytes);
    std::string output;
    for (auto _ : state) {
        message.SerializeToString(&output);
        benchmark::DoNotOptimize(output.data());
    }
    CountBytes(state, bytes);
}

struct TPair {
    std::string name;  // "character load", ...
    void (*ours)(benchmark::State&, TBytesSource);
    void (*library)(benchmark::State&, TBytesSource);
    TBytesSource bytes;
};

const std::vector<TPair>& Pairs() {
    static const std::vector<TPair> pairs{
        {"character load", OursLoad<THumRecord>, LibraryParse<interop::THumRecord>, CharacterBytes},
        {"character save", OursSave<THumRecord>, LibrarySerialize<interop::THumRecord>,
         CharacterBytes},
        {"server load", OursLoad<TServerData>, LibraryParse<interop::TServerData>, ServerBytes},
        {"server save", OursSave<TServerData>, LibrarySerialize<interop::TServerData>, ServerBytes},
    };
    return pairs;
}

constexpr int kRepetitions = 5;
constexpr const char* kFastest = "fastest";

// The console output, plus each benchmark's fastest CPU time kept for the ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == kFastest &&
                !run.error_occurred) {
                FTimes[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const {
        std::printf("\nour time / library time (goal: at most 1.00)\n");
        for (const TPair& pair : Pairs()) {
            const auto ours = FTimes.find(pair.name + "/ours");
            const auto library = FTimes.find(pair.name + "/library");
            if (ours != FTimes.end() && library != FTimes.end()) {
                std::printf("  %-15s %.2f\n", pair.name.c_str(), ours->second / library->second);
            }
        }
    }

private:
    std::map<std::string, double> FTimes;
};

}  // namespace
}  // namespace olvek::records

int main(int argc, char** argv) {
    using namespace olvek::records;
    for (const TPair& pair : Pairs()) {
        std::printf("%s: %zu bytes\n", pair.name.c_str(), pair.bytes().size());
        for (const auto& [side, run] :
             {std::pair{"/ours", pair.ours}, {"/library", pair.library}}) {
            benchmark::RegisterBenchmark((pair.name + side).c_str(), run, pair.bytes)
                ->Repetitions(kRepetitions)
                ->DisplayAggregatesOnly()
                ->ComputeStatistics(kFastest, [](const std::vector<double>& times) {
                    return *std::min_element(times.begin(), times.end());
                });
        }
    }
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
