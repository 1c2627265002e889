// Saving and loading the vault against the floor for the same bytes, in one run: the floor of a
// save is AES-256-GCM sealing plus a durable replace (write, sync, rename, folder sync) of a file
// of that size; the floor of a load is reading the file and opening it. The difference is what
// the store adds: the JSON coding, the keychain lookup (a memory keychain here) and its thread hop.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <map>
#include <string>

#include "MedianReporter.h"
#include "core/crypto/AesGcm.h"
#include "core/crypto/SecureRandom.h"
#include "core/otp/AccountJson.h"
#include "core/storage/EncryptedAccountStore.h"
#include "support/MemoryKeychain.h"

namespace {

using namespace kestrova;

// The highest store-to-floor time ratio that counts as OK for a save; the printed verdict repeats
// it as 2.0x.
constexpr double targetRatio = 2.0;
// Account counts, each registered as the benchmark argument and read back as state.range(0).
const int sizes[] = {1000, 10000};

// Every account gets fresh UUIDs and its own issuer, label and times, and all share one secret, so
// the JSON grows in step with count.
std::vector<OTPAccount> accounts(int count) {
    std::vector<OTPAccount> result;
    for (int i = 0; i < count; ++i) {
        OTPAccount account;
        account.id = QUuid::createUuid();
        account.issuer = QStringLiteral("Issuer %1").arg(i);
        account.label = QStringLiteral("user%1@example.com").arg(i);
        account.secretBase32 = QStringLiteral("JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI");
        account.createdAt = QDateTime::fromSecsSinceEpoch(1700000000 + i, QTimeZone::utc());
        account.updatedAt = account.createdAt;
        account.remoteID = QUuid::createUuid();
        account.lastSyncedAt = account.createdAt;
        account.syncStatus = SyncStatus::synced;
        account.sortOrder = i;
        account.localSecretAvailable = true;
        result.push_back(account);
    }
    return result;
}

// Members are built in declaration order: folder exists before path takes a file name in it, and
// store opens that path with keychain; reordering them breaks this.
struct Fixture {
    explicit Fixture(int count)
        : list(accounts(count)),
          keychain(std::make_shared<KeychainStore>(QStringLiteral("bench"),
                                                   std::make_shared<MemoryKeychain>())),
          path(folder.filePath(QStringLiteral("vault-v1.enc"))),
          store(path, keychain) {
        // The first save creates the master key in the keychain and the vault file, so the key
        // read next exists and the floors have a file to replace and read.
        QCoro::waitFor(store.saveAccounts(list));  // makes the key and the file
        key = *keychain->data(QStringLiteral("vault-master-key-v1"));
        // The floors seal this encoding of the same list, and the decode benchmark parses it.
        plaintext = json::encode(list);
    }
    std::vector<OTPAccount> list;
    QTemporaryDir folder;
    std::shared_ptr<KeychainStore> keychain;
    QString path;
    EncryptedAccountStore store;
    QByteArray key;
    QByteArray plaintext;
};

Fixture& fixture(int count) {
    // One fixture per count, built on first use before the benchmark's timed loop and kept until
    // exit, so the store and floor benchmarks of a size share the key, folder and file.
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    auto& slot = fixtures[count];
    if (!slot) slot = std::make_unique<Fixture>(count);
    return *slot;
}

void durableReplace(const QString& path, const QByteArray& data) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".floor";
    // O_EXCL makes a leftover .floor file abort the run; any failed write, sync, close or rename
    // aborts too.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, data.constData(), static_cast<size_t>(data.size())) != data.size() ||
        ::fsync(fd) != 0 || ::close(fd) != 0 ||
        ::rename(temporary.constData(), target.constData()) != 0) {
        std::abort();
    }
    // The folder is the text before the last slash; syncing it makes the rename itself durable,
    // not only the file's bytes.
    const int folder =
        ::open(QFile::encodeName(path.left(path.lastIndexOf(QLatin1Char('/')))).constData(),
               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || ::fsync(folder) != 0) std::abort();
    ::close(folder);
}

void saveStore(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) QCoro::waitFor(f.store.saveAccounts(f.list));
}

void saveFloor(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    // Seals the plaintext afresh each time and replaces the very file the store uses, at the same
    // path.
    for (auto _ : state) durableReplace(f.path, crypto::AesGcm::seal(f.key, f.plaintext));
}

void loadStore(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(QCoro::waitFor(f.store.loadAccounts()));
}

void loadFloor(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QFile file(f.path);
        if (!file.open(QIODevice::ReadOnly)) std::abort();
        // Only reading and AES-GCM opening: no JSON decode and no keychain lookup, which is what
        // the store adds.
        benchmark::DoNotOptimize(crypto::AesGcm::open(f.key, file.readAll()));
    }
}

// The JSON coding alone, to tell where the store's time goes.
void encodeOnly(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(json::encode(f.list));
}

void decodeOnly(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(json::decode<std::vector<OTPAccount>>(f.plaintext));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Each name is registered once per size, so twelve benchmarks run in this order, the saves
    // before the loads.
    const std::pair<const char*, void (*)(benchmark::State&)> benchmarks[] = {
        {"vault/save/store", saveStore},   {"vault/save/floor", saveFloor},
        {"vault/load/store", loadStore},   {"vault/load/floor", loadFloor},
        {"vault/json/encode", encodeOnly}, {"vault/json/decode", decodeOnly}};
    for (const auto& [name, function] : benchmarks) {
        for (const int size : sizes) {
            benchmark::RegisterBenchmark(name, function)
                ->Arg(size)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
        }
    }
    benchmark::Initialize(&argc, argv);
    kestrova::bench::MedianReporter reporter(kestrova::bench::MedianReporter::Time::real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const char* operation : {"save", "load"}) {
        for (const int size : sizes) {
            // Run names carry the argument, the repetition count and the real-time mark: the store
            // save of 1000 accounts is vault/save/store/1000/repeats:5/real_time.
            const std::string suffix = "/" + std::to_string(size) + "/repeats:5/real_time";
            const double mine =
                reporter.mediansByRun[std::string("vault/") + operation + "/store" + suffix];
            const double floor =
                reporter.mediansByRun[std::string("vault/") + operation + "/floor" + suffix];
            // A run left out by a filter reads as 0 from the map and its line is skipped; a
            // missing JSON run prints as 0.
            if (mine <= 0 || floor <= 0) continue;
            const double json =
                reporter.mediansByRun[std::string("vault/json/") +
                                      (operation == std::string("save") ? "encode" : "decode") +
                                      suffix];
            // Saving has a target; loading is reported for reference (it runs once per start).
            const bool isSave = operation == std::string("save");
            // A load gets no target; a save is OK when its ratio is at most targetRatio, so 3.0 ms
            // against a 2.0 ms floor, a ratio of 1.5, is OK.
            std::printf(
                "vault %s %5d accounts: store %.2f ms, floor %.2f ms -> ratio %.2fx %s"
                "  [JSON alone %.2f ms]\n",
                operation, size, mine, floor, mine / floor,
                !isSave                       ? "(reported, no target)"
                : mine / floor <= targetRatio ? "(target <= 2.0x) OK"
                                              : "(target <= 2.0x) MISSED",
                json);
        }
    }
    return 0;
}
