// The first synchronisation of 1 000 local accounts (1 000 creates, then the pull, the order and
// the profile) by the real engine against the fake service on loopback, and its floor measured
// in the same run: 1 000 sequential keep-alive requests of the same size, made with one
// QNetworkAccessManager to a route of the same server that does nothing but answer an item of
// the same size. Both sides pay the same server; the ratio is the engine's own work over the
// wire's. Setting up each run (the vault, the store) is outside the measured time.
#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "MedianReporter.h"
#include "app/AppStoreHarness.h"
#include "support/SampleAccounts.h"

namespace {

using namespace kestrova;

constexpr int accountCount = 1000;
constexpr int repetitions = 5;
constexpr double target = 1.5;

// The sizes of one create as the engine sent it and of the service's answer, taken from the
// first measured run so the floor sends and receives the same.
QByteArray sampleBody;
QByteArray sampleAnswer;

std::vector<OTPAccount> localAccounts() {
    std::vector<OTPAccount> accounts = test::sampleAccounts(accountCount);
    for (OTPAccount& account : accounts) account.syncStatus = SyncStatus::pendingCreate;
    return accounts;
}

void runOurs(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto harness = std::make_unique<test::StoreHarness>();
        harness->storeSession();
        harness->storeVault(localAccounts());
        auto store = harness->makeStore();
        // The start loads the vault and the session, then synchronises: the load is measured
        // too, a small part of it (a few milliseconds for 1 000 accounts).
        state.ResumeTiming();
        test::await(store->bootstrap());
        state.PauseTiming();

        const auto items = harness->service.items(QStringLiteral("me@example.org"));
        if (items.size() != accountCount || store->errorMessage()) {
            state.SkipWithError("the run did not bring every account to the service");
        }
        if (sampleBody.isEmpty()) {
            for (const test::RecordedRequest& request : harness->service.server().requests()) {
                if (request.method == "POST" && request.path == QLatin1String("vault/items")) {
                    sampleBody = request.body;
                    break;
                }
            }
            sampleAnswer = QJsonDocument(items.front().toJson()).toJson(QJsonDocument::Compact);
        }
        store.reset();
        harness.reset();
        state.ResumeTiming();
    }
}

void runFloor(benchmark::State& state) {
    test::RecordingServer server;
    server.setFallback(
        [](const test::RecordedRequest&) { return test::ScriptedAnswer::json(201, sampleAnswer); });
    QNetworkAccessManager manager;
    QNetworkRequest request(server.baseURL().resolved(QUrl(QStringLiteral("vault/items"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer floor");
    for (auto _ : state) {
        for (int i = 0; i < accountCount; ++i) {
            QNetworkReply* reply = manager.post(request, sampleBody);
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            benchmark::DoNotOptimize(reply->readAll());
            reply->deleteLater();
        }
        state.PauseTiming();
        server.clearRequests();
        state.ResumeTiming();
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // ours first: the floor copies the sizes of its requests.
    const std::pair<const char*, void (*)(benchmark::State&)> benchmarks[] = {
        {"sync/ours", runOurs}, {"sync/floor", runFloor}};
    for (const auto& [name, function] : benchmarks) {
        benchmark::RegisterBenchmark(name, function)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(repetitions)
            ->ReportAggregatesOnly(true);
    }
    benchmark::Initialize(&argc, argv);
    kestrova::bench::MedianReporter reporter(kestrova::bench::MedianReporter::Time::real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double mine = reporter.medians["sync/ours"];
    const double floor = reporter.medians["sync/floor"];
    if (mine <= 0 || floor <= 0) {
        std::printf("sync: a side did not run\n");
        return 1;
    }
    std::printf("\nrequest %lld bytes, answer %lld bytes; target <= %.1fx: %s\n",
                static_cast<long long>(sampleBody.size()),
                static_cast<long long>(sampleAnswer.size()), target,
                mine / floor <= target ? "OK" : "MISSED");
    std::printf("sync %d accounts: ours %.0f ms, floor %.0f ms -> ratio %.2fx\n", accountCount,
                mine, floor, mine / floor);
    return 0;
}
