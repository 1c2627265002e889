// PBKDF2-HMAC-SHA256 at the backup's iteration counts: ours against OpenSSL's PKCS5_PBKDF2_HMAC
// and against the limit of 2 × iterations SHA-256 compressions, the cost of one compression being
// measured in the same run from hashing 16 KiB (256 blocks) with OpenSSL's SHA-256, the same
// compression that ours reaches one block at a time through SHA256_Transform.
// After the benchmarks, one line per iteration count compares the medians of the repetitions, in
// CPU time (robust when other work shares the machine) and, on a second line, in wall time.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "core/crypto/Pbkdf2.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int keyLength = 32;
constexpr int repetitions = 5;
constexpr int bulkBlocks = 256;
constexpr int iterationCounts[] = {120000, 180000};
constexpr double targetRatioToLimit = 1.3;

const QByteArray password = QByteArrayLiteral("correct horse battery staple");
const QByteArray salt = QByteArray::fromHex("8c3f1e0d27a94b5e6f10a2c3d4e5f607");

void ours(benchmark::State& state) {
    const int iterations = static_cast<int>(state.range(0));
    for (auto _ : state) {
        QByteArray key = kestrova::crypto::pbkdf2HmacSha256(password, salt, iterations, keyLength);
        benchmark::DoNotOptimize(key.data());
    }
}

void openSsl(benchmark::State& state) {
    const int iterations = static_cast<int>(state.range(0));
    unsigned char key[keyLength];
    for (auto _ : state) {
        PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), keyLength, key);
        benchmark::DoNotOptimize(key);
        benchmark::ClobberMemory();
    }
}

// 256 SHA-256 compressions back to back (no final padding block).
void sha256Bulk(benchmark::State& state) {
    std::vector<unsigned char> buffer(bulkBlocks * 64, 0x5a);
    for (auto _ : state) {
        SHA256_CTX context;
        SHA256_Init(&context);
        SHA256_Update(&context, buffer.data(), buffer.size());
        benchmark::DoNotOptimize(context.h);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(ours)
    ->Name("pbkdf2/ours")
    ->Arg(120000)
    ->Arg(180000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(repetitions);
BENCHMARK(openSsl)
    ->Name("pbkdf2/openssl")
    ->Arg(120000)
    ->Arg(180000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(repetitions);
BENCHMARK(sha256Bulk)
    ->Name("sha256/16KiB")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(repetitions);

// The console output as usual, plus the CPU and wall time per iteration of every repetition, in
// seconds, keyed by name and argument.
enum class Clock { cpu, wall };

class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) {
                continue;
            }
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) {
                name += "/" + run.run_name.args;
            }
            const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            seconds_[{name, Clock::cpu}].push_back(run.GetAdjustedCPUTime() / unit);
            seconds_[{name, Clock::wall}].push_back(run.GetAdjustedRealTime() / unit);
        }
    }

    // Median of the repetitions, or a negative value when the benchmark did not run.
    double median(const std::string& name, Clock clock) const {
        const auto found = seconds_.find({name, clock});
        if (found == seconds_.end() || found->second.empty()) {
            return -1;
        }
        std::vector<double> values = found->second;
        std::sort(values.begin(), values.end());
        const std::size_t middle = values.size() / 2;
        return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    }

private:
    std::map<std::pair<std::string, Clock>, std::vector<double>> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const Clock clock : {Clock::cpu, Clock::wall}) {
        const char* clockName = clock == Clock::cpu ? "CPU time" : "wall time";
        const double bulk = reporter.median("sha256/16KiB", clock);
        if (bulk <= 0) {
            std::printf("sha256/16KiB did not run: no limit to compare with\n");
            return 0;
        }
        const double compression = bulk / bulkBlocks;
        std::printf("\n%s, medians of %d repetitions; one SHA-256 compression %.1f ns\n", clockName,
                    repetitions, compression * 1e9);
        for (int iterations : iterationCounts) {
            const std::string suffix = "/" + std::to_string(iterations);
            const double mine = reporter.median("pbkdf2/ours" + suffix, clock);
            const double theirs = reporter.median("pbkdf2/openssl" + suffix, clock);
            if (mine <= 0 || theirs <= 0) {
                continue;
            }
            const double limit = 2.0 * iterations * compression;
            std::printf(
                "pbkdf2 %d: ours %.1f ms, OpenSSL %.1f ms, limit %.1f ms -> ratio to "
                "limit %.2fx (target <= %.1fx) %s, OpenSSL/ours %.2fx\n",
                iterations, mine * 1e3, theirs * 1e3, limit * 1e3, mine / limit, targetRatioToLimit,
                mine / limit <= targetRatioToLimit ? "OK" : "MISSED", theirs / mine);
        }
    }
    return 0;
}
