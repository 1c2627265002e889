// Code generation against liboath, in one binary: ours includes Base32 decoding of the secret
// and the QString result; liboath is given the already decoded key.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <liboath/oath.h>
#include <openssl/sha.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdio>
#include <map>
#include <string>

#include "MedianReporter.h"
#include "core/otp/Base32.h"
#include "core/otp/TOTPGenerator.h"

namespace {

using kestrova::OTPAlgorithm;

// One algorithm measured three ways: keyLength is that algorithm's digest size (20, 32 or 64
// bytes), oathFlag picks the HMAC for liboath, and target is the highest ours-to-liboath time
// ratio that main prints as OK.
struct Case {
    const char* name;
    OTPAlgorithm algorithm;
    int keyLength;
    int oathFlag;
    double target;
};

// SHA1 passes flag 0 where the other two pass liboath's SHA-256 and SHA-512 flags; each case's
// target is checked on its own.
const Case cases[] = {
    {"SHA1", OTPAlgorithm::SHA1, 20, 0, 0.7},
    {"SHA256", OTPAlgorithm::SHA256, 32, OATH_TOTP_HMAC_SHA256, 0.5},
    {"SHA512", OTPAlgorithm::SHA512, 64, OATH_TOTP_HMAC_SHA512, 0.8},
};

// Every side gets the same key of repeating ASCII digits: a length of 12 gives "012345678901".
QByteArray keyOf(int length) {
    QByteArray key;
    for (int i = 0; i < length; ++i) key.append(static_cast<char>('0' + i % 10));
    return key;
}

// The secret is Base32-encoded once, before the loop, so each timed call decodes it again inside
// generate; the fixed time makes every iteration compute the same code.
void ours(benchmark::State& state, const Case& c) {
    const QString secret = kestrova::Base32::encode(keyOf(c.keyLength));
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            kestrova::TOTPGenerator::generate(secret, now, c.algorithm, 6, 30));
    }
}

// Passes the raw key with the same time, a 30-second step, start offset 0 and 6 digits; output has
// room for the digits and the terminator.
void liboath(benchmark::State& state, const Case& c) {
    const QByteArray key = keyOf(c.keyLength);
    char output[16];
    for (auto _ : state) {
        oath_totp_generate2(key.constData(), static_cast<size_t>(key.size()), 1700000000, 30, 0, 6,
                            c.oathFlag, output);
        benchmark::DoNotOptimize(output);
    }
}

// The floor of any HMAC-based code over OpenSSL's block functions: the four compressions an
// HMAC of one short message needs (key XOR ipad, key XOR opad, the message block, the inner
// digest block), each depending on the one before as in a real code, and nothing else.
void blockFunctionFloor(benchmark::State& state, const Case& c) {
    // 128 bytes hold one SHA-512 block; SHA-1 and SHA-256 read only the first 64, and the bytes
    // not listed are zero.
    alignas(16) unsigned char block[128] = {1, 2, 3};
    for (auto _ : state) {
        switch (c.algorithm) {
            case OTPAlgorithm::SHA1: {
                SHA_CTX inner, outer;
                SHA1_Init(&inner);
                SHA1_Init(&outer);
                SHA1_Transform(&inner, block);
                SHA1_Transform(&outer, block);
                SHA1_Transform(&inner, block);
                // A byte of the inner result goes into the block, so the outer compression waits
                // for it as an HMAC's outer hash waits for the inner digest.
                block[0] = static_cast<unsigned char>(inner.h0);
                SHA1_Transform(&outer, block);
                // The outer result flows into the next iteration's block, so the compressions
                // cannot be lifted out of the loop or run ahead.
                block[1] = static_cast<unsigned char>(outer.h0);
                break;
            }
            case OTPAlgorithm::SHA256: {
                SHA256_CTX inner, outer;
                SHA256_Init(&inner);
                SHA256_Init(&outer);
                SHA256_Transform(&inner, block);
                SHA256_Transform(&outer, block);
                SHA256_Transform(&inner, block);
                block[0] = static_cast<unsigned char>(inner.h[0]);
                SHA256_Transform(&outer, block);
                block[1] = static_cast<unsigned char>(outer.h[0]);
                break;
            }
            case OTPAlgorithm::SHA512: {
                SHA512_CTX inner, outer;
                SHA512_Init(&inner);
                SHA512_Init(&outer);
                SHA512_Transform(&inner, block);
                SHA512_Transform(&outer, block);
                SHA512_Transform(&inner, block);
                block[0] = static_cast<unsigned char>(inner.h[0]);
                SHA512_Transform(&outer, block);
                block[1] = static_cast<unsigned char>(outer.h[0]);
                break;
            }
        }
        benchmark::DoNotOptimize(block);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // liboath is initialised before any oath_totp_generate2 call, and oath_done releases it after
    // the last run.
    oath_init();
    for (const Case& c : cases) {
        // The Case goes to the benchmark function as an extra argument; of seven repetitions only
        // the aggregates are reported, and the reporter takes a median per name.
        benchmark::RegisterBenchmark((std::string("totp/ours/") + c.name).c_str(), ours, c)
            ->Repetitions(7)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark((std::string("totp/liboath/") + c.name).c_str(), liboath, c)
            ->Repetitions(7)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark((std::string("totp/floor/") + c.name).c_str(),
                                     blockFunctionFloor, c)
            ->Repetitions(7)
            ->ReportAggregatesOnly(true);
    }
    benchmark::Initialize(&argc, argv);
    // Medians are of CPU time per iteration, printed as nanoseconds.
    kestrova::bench::MedianReporter reporter(kestrova::bench::MedianReporter::Time::cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const Case& c : cases) {
        // A name that did not run, as under a filter, reads as 0 from the map and its case is
        // skipped; the floor is not checked and then prints 0.
        const double mine = reporter.medians[std::string("totp/ours/") + c.name];
        const double theirs = reporter.medians[std::string("totp/liboath/") + c.name];
        const double floor = reporter.medians[std::string("totp/floor/") + c.name];
        if (mine <= 0 || theirs <= 0) continue;
        std::printf(
            "totp %-6s (%d-byte key): ours %.0f ns, liboath %.0f ns -> ratio %.2fx (target <= "
            "%.1fx) %s"
            "  [4 block-function calls alone: %.0f ns = %.2fx liboath]\n",
            c.name, c.keyLength, mine, theirs, mine / theirs, c.target,
            mine / theirs <= c.target ? "OK" : "MISSED", floor, floor / theirs);
    }
    oath_done();
    return 0;
}
