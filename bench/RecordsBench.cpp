// Load and save of a full character record, a character of about 1 KB (the
// size most have), a server record with 1,000 guilds of short texts and a
// large one of about 100 KB with 300 guilds of longer texts, side by side with the
// Protocol Buffers library's parse and serialize of the same bytes. After the
// runs it prints, per record and direction, our time divided by the
// library's: at most 1 means we are at least as fast. Each side runs five
// times and counts its fastest CPU time, so other work on a shared machine
// disturbs the ratio as little as possible.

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

std::string ToString(const TBytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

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
        return ToString(saved);
    }();
    return bytes;
}

const std::string& SmallCharacterBytes() {
    // Its own values, ten skills and two relations of each kind; no items.
    static const std::string bytes = ToString(samples::MakeCharacter({.itemsPerContainer = 0,
                                                                      .stallItems = 0,
                                                                      .skills = 10,
                                                                      .mails = 0,
                                                                      .relationsPerList = 2})
                                                  .SaveToBytes());
    return bytes;
}

const std::string& ServerBytes() {
    static const std::string bytes = [] {
        const TBytes saved =
            samples::MakeServer({.guilds = 1000, .stores = 20, .mails = 50, .containers = 5})
                .SaveToBytes();
        return ToString(saved);
    }();
    return bytes;
}

const std::string& LargeServerBytes() {
    // 300 guilds with a notice and variables each, 20 store lists, 10 global
    // mails and 5 global item containers.
    static const std::string bytes = [] {
        TServerData server =
            samples::MakeServer({.guilds = 300, .stores = 20, .mails = 10, .containers = 5});
        for (TGuildData& guild : server.guilds.guildsList) {
            guild.guildText +=
                " 攻城战周六晚九点开始，缺席两次者移出行会。新成员请先阅读行会规则。";
            guild.defVar += ";fountainLevel=3;warehouseLevel=2;lastWar=45390.5";
        }
        return ToString(server.SaveToBytes());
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

// Each save makes a fresh byte array, as the application's saves do: ours as
// SaveToBytes returns it, the library's as SerializeAsString does.
template <class Record>
void OursSave(benchmark::State& state, TBytesSource source) {
    const std::string& bytes = source();
    Record record;
    record.LoadFromMem(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    for (auto _ : state) {
        const TBytes saved = record.SaveToBytes();
        benchmark::DoNotOptimize(saved.data());
    }
    CountBytes(state, bytes);
}

template <class Message>
void LibrarySerialize(benchmark::State& state, TBytesSource source) {
    const std::string& bytes = source();
    Message message;
    message.ParseFromString(bytes);
    for (auto _ : state) {
        const std::string saved = message.SerializeAsString();
        benchmark::DoNotOptimize(saved.data());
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
        {"small character load", OursLoad<THumRecord>, LibraryParse<interop::THumRecord>,
         SmallCharacterBytes},
        {"small character save", OursSave<THumRecord>, LibrarySerialize<interop::THumRecord>,
         SmallCharacterBytes},
        {"server load", OursLoad<TServerData>, LibraryParse<interop::TServerData>, ServerBytes},
        {"server save", OursSave<TServerData>, LibrarySerialize<interop::TServerData>, ServerBytes},
        {"large server load", OursLoad<TServerData>, LibraryParse<interop::TServerData>,
         LargeServerBytes},
        {"large server save", OursSave<TServerData>, LibrarySerialize<interop::TServerData>,
         LargeServerBytes},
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
                std::printf("  %-21s %.2f\n", pair.name.c_str(), ours->second / library->second);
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
