// The service under load: 50 simulated clients, each its own user signed up through the API,
// on one `kestrova-sync` process on loopback, first on SQLite and then on PostgreSQL. Each
// client makes a first synchronisation (200 creates, then the full listing) and then 20
// incremental ones (one or two edits, then a listing since its cursor), on its own keep-alive
// connection with a blocking client that adds next to nothing of its own. The floor is measured
// in the same run, with the same 50 clients on the same process: GET "health/live", a fixed
// answer that touches no database. The ratio is the service's median request time over the
// floor's median.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackHttpClient.h"
#include "support/PostgresCluster.h"
#include "support/SyncServiceProcess.h"

namespace {

using namespace kestrova::test;
using Clock = std::chrono::steady_clock;

// Each phase gives every client its own thread and its own connection, so this is also the number
// of threads and connections at once.
constexpr int clients = 50;
// Incremental edits pick items by index modulo the number of ids this loop collected, so it must
// be at least 1.
constexpr int firstSyncItems = 200;
constexpr int incrementalSyncs = 20;
// 50 clients × 100 requests gives 5000 floor requests.
constexpr int floorRequestsPerClient = 100;
// The SQLite run passes when its median request time over the floor's median is at or below this
// value.
constexpr double target = 3.0;

// Every timed request adds one latency to `requests`; `failures` counts those whose status was not
// accepted.
struct Figures {
    double requestsPerSecond = 0;
    double p99Ms = 0;
    double medianMs = 0;
    long long requests = 0;
    long long failures = 0;
};

// Written by the benchmark functions and read by main after the runs; a figure left at zero
// requests means that run never got to collect.
Figures sqliteFigures;
Figures postgresFigures;
Figures floorFigures;

// Picks index ⌊fraction × (n−1)⌋ of the sorted values, with no averaging: 4 values at 0.5 give
// index 1 (1.5 truncated), 101 values at 0.99 give index 99. Sorts the caller's vector in place.
// Empty input gives 0, which main reads as a run that did not complete.
double percentile(std::vector<double>& values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

// The revision goes into the label, so each edit sends a body that differs from the item's
// previous one.
QJsonObject payload(int index, int revision) {
    return QJsonObject{{QStringLiteral("issuer"), QStringLiteral("Service %1").arg(index)},
                       {QStringLiteral("label"),
                        QStringLiteral("user%1@example.org r%2").arg(index).arg(revision)},
                       {QStringLiteral("secretBase32"), QStringLiteral("JBFHX9CSUMMI2IFV")},
                       {QStringLiteral("algorithm"), QStringLiteral("SHA1")},
                       {QStringLiteral("digits"), 6},
                       {QStringLiteral("periodSeconds"), 30},
                       {QStringLiteral("sortOrder"), index}};
}

// One simulated client: its user, its connection and what it learnt from the service.
class SimulatedClient {
public:
    // Holds no connection yet: connect() must run, on the thread that will use it, before any
    // request.
    SimulatedClient(SyncServiceProcess& service, int index)
        : service_(service), base_(service.basePath()), index_(index) {}

    // A socket belongs to the thread that made it: each phase runs on new threads, which make
    // their own connection first.
    void connect() {
        http_ = std::make_unique<LoopbackHttpClient>(service_.host(), service_.port());
    }

    // Registers and confirms the address with the code from the outbox, as the vault needs.
    bool signUp(const QString& run) {
        // The run string (process id and run counter) and the index make each address unique
        // across clients, iterations and both benchmarks on one service.
        const QString email = QStringLiteral("load-%1-%2@example.org").arg(run).arg(index_);
        const LoopbackResponse answer = http_->send(
            "POST", base_ + QStringLiteral("auth/register"),
            QJsonDocument(QJsonObject{
                {QStringLiteral("email"), email},
                {QStringLiteral("password"), QStringLiteral("load-password-%1").arg(index_)}}));
        // An answer without a token leaves `token_` empty, which makes signUp report failure.
        token_ = answer.json().object().value(QStringLiteral("accessToken")).toString();
        // When the outbox has no code for the address, an empty code is sent.
        const LoopbackResponse confirmed = http_->send(
            "POST", base_ + QStringLiteral("auth/email/verification/confirm-code"),
            QJsonDocument(QJsonObject{
                {QStringLiteral("email"), email},
                {QStringLiteral("code"), service_.lastEmailCode(email).value_or(QString())}}));
        // Succeeds only with a token and a confirmation answered 200.
        return !token_.isEmpty() && confirmed.status == 200;
    }

    void firstSync() {
        for (int i = 0; i < firstSyncItems; ++i) {
            // A fresh uppercase UUID per create, each item starting at version 1.
            const QJsonObject body{{QStringLiteral("clientId"),
                                    QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                                   {QStringLiteral("payload"), payload(i, 0)},
                                   {QStringLiteral("version"), 1}};
            // The id is stored whatever the status, so a failed create leaves an empty id that
            // later edits may pick.
            const LoopbackResponse answer = timed("POST", QStringLiteral("vault/items"), body);
            const QJsonObject item = answer.json().object();
            ids_.push_back(item.value(QStringLiteral("id")).toString());
        }
        // No `since`: the full listing, which also sets the first cursor.
        list(std::nullopt);
    }

    void incrementalSync(int round) {
        // Rounds alternate 1 and 2 edits: 20 rounds make 30 edits and 20 listings, so with the 200
        // creates and the first listing each client sends 251 timed requests.
        const int edits = 1 + round % 2;
        for (int e = 0; e < edits; ++e) {
            // Requires firstSync to have filled `ids_`. Example: round 3, edit 1, client 5 gives
            // (21 + 13 + 5) % 200 = 39.
            const int index = (round * 7 + e * 13 + index_) % static_cast<int>(ids_.size());
            // Version round + 2: the first round sends 2, one above the create's 1.
            timed("PATCH", QStringLiteral("vault/items/") + ids_[static_cast<std::size_t>(index)],
                  QJsonObject{{QStringLiteral("payload"), payload(index, round + 1)},
                              {QStringLiteral("version"), round + 2}});
        }
        list(cursor_);
    }

    // Untimed by `timed`: sent without the token and counted as failed unless the status is
    // exactly 200.
    void floor() {
        for (int i = 0; i < floorRequestsPerClient; ++i) {
            const Clock::time_point start = Clock::now();
            const LoopbackResponse answer = http_->get(base_ + QStringLiteral("health/live"));
            record(start, answer.status == 200);
        }
    }

    // Public so collect can read them and reset them between phases.
    std::vector<double> latenciesMs;
    long long failures = 0;

private:
    // A fresh UUID in the query gives every listing a distinct URL.
    void list(const std::optional<QString>& since) {
        QString path = QStringLiteral("vault/items?cacheBust=") +
                       QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        if (since) path += QStringLiteral("&since=") + *since;
        const LoopbackResponse answer = timed("GET", path, std::nullopt);
        for (const QJsonValue& item :
             answer.json().object().value(QStringLiteral("items")).toArray()) {
            const QString updatedAt = item.toObject().value(QStringLiteral("updatedAt")).toString();
            // Keeps the greatest `updatedAt` seen; an answer with no items leaves the cursor as it
            // was.
            if (!cursor_ || updatedAt > *cursor_) cursor_ = updatedAt;
        }
    }

    // With a body the request goes as JSON through send; without one through request with an empty
    // body. Both carry the token.
    LoopbackResponse timed(const QByteArray& method, const QString& path,
                           const std::optional<QJsonObject>& body) {
        const Clock::time_point start = Clock::now();
        LoopbackResponse answer =
            body ? http_->send(method, base_ + path, QJsonDocument(*body), token_)
                 : http_->request(method, base_ + path, {}, token_);
        // Any 2xx counts: 201 / 100 is 2, accepted; 404 / 100 is 4, failed.
        record(start, answer.status / 100 == 2);
        return answer;
    }

    // Failed requests are timed too, so their latencies enter the percentiles.
    void record(Clock::time_point start, bool ok) {
        latenciesMs.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!ok) ++failures;
    }

    SyncServiceProcess& service_;
    QString base_;
    std::unique_ptr<LoopbackHttpClient> http_;
    int index_;
    QString token_;
    std::vector<QString> ids_;
    std::optional<QString> cursor_;  // ISO dates with milliseconds compare as text
};

// Runs `work` on every client at once, each on its own thread, and returns the wall time.
template <class Work>
double onAllClients(std::vector<std::unique_ptr<SimulatedClient>>& all, Work work) {
    // One slot more than the clients, for this thread: no client starts its work before every
    // client has connected and this thread has arrived.
    std::barrier ready(static_cast<std::ptrdiff_t>(all.size()) + 1);
    std::vector<std::thread> threads;
    for (auto& client : all) {
        threads.emplace_back([&ready, &client, &work] {
            client->connect();
            ready.arrive_and_wait();
            work(*client);
        });
    }
    // Read before this thread arrives, so the time also covers any connecting still under way at
    // this point.
    const Clock::time_point start = Clock::now();
    ready.arrive_and_wait();
    for (std::thread& thread : threads) thread.join();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Clearing each client's figures here means the floor phase that follows measures only its own
// requests.
Figures collect(std::vector<std::unique_ptr<SimulatedClient>>& all, double seconds) {
    std::vector<double> latencies;
    Figures figures;
    for (auto& client : all) {
        latencies.insert(latencies.end(), client->latenciesMs.begin(), client->latenciesMs.end());
        figures.failures += client->failures;
        client->latenciesMs.clear();
        client->failures = 0;
    }
    figures.requests = static_cast<long long>(latencies.size());
    // Guards against a zero duration, giving 0 requests per second.
    figures.requestsPerSecond = seconds > 0 ? static_cast<double>(latencies.size()) / seconds : 0;
    figures.medianMs = percentile(latencies, 0.5);
    figures.p99Ms = percentile(latencies, 0.99);
    return figures;
}

void report(benchmark::State& state, const Figures& figures) {
    state.counters["req/s"] = figures.requestsPerSecond;
    state.counters["p99_ms"] = figures.p99Ms;
    state.counters["median_ms"] = figures.medianMs;
    state.counters["failures"] = static_cast<double>(figures.failures);
    // Any failed request marks the whole run as an error, though the counters stay set.
    if (figures.failures > 0) state.SkipWithError("some requests failed");
}

void runLoad(benchmark::State& state, SyncServiceProcess& service, Figures& out,
             bool measureFloor) {
    // Static across calls, so the SQLite and PostgreSQL runs get different run strings under the
    // same process id.
    static int runs = 0;
    for (auto _ : state) {
        // Sign-up is kept out of the measured time.
        state.PauseTiming();
        const QString run =
            QStringLiteral("%1-%2").arg(QCoreApplication::applicationPid()).arg(++runs);
        std::vector<std::unique_ptr<SimulatedClient>> all;
        for (int i = 0; i < clients; ++i)
            all.push_back(std::make_unique<SimulatedClient>(service, i));
        std::atomic<int> signedUp{0};
        onAllClients(all, [&run, &signedUp](SimulatedClient& client) {
            if (client.signUp(run)) ++signedUp;
        });
        // On a failed sign-up `out` is left untouched; for SQLite main then sees zero requests and
        // exits with 1.
        if (signedUp != clients) {
            state.SkipWithError("a client could not sign up");
            return;
        }
        state.ResumeTiming();
        const double seconds = onAllClients(all, [](SimulatedClient& client) {
            client.firstSync();
            for (int round = 0; round < incrementalSyncs; ++round) client.incrementalSync(round);
        });
        out = collect(all, seconds);
        report(state, out);
        // Only the SQLite run measures the floor, on the same clients and users over new
        // connections, with timing paused.
        if (measureFloor) {
            state.PauseTiming();
            floorFigures = collect(all, onAllClients(all, [](SimulatedClient& c) { c.floor(); }));
            state.ResumeTiming();
        }
    }
}

void runSQLite(benchmark::State& state) {
    SyncServiceProcess service;
    if (!service.start()) {
        // The service's own error text becomes the reason shown for the skipped run.
        state.SkipWithError(service.error().toStdString().c_str());
        for (auto _ : state) {
        }
        return;
    }
    runLoad(state, service, sqliteFigures, true);
}

void runPostgres(benchmark::State& state) {
    // The cluster must be up before the service is started against it; either failing skips the
    // run.
    PostgresCluster cluster;
    if (!cluster.start()) {
        state.SkipWithError(cluster.error().toStdString().c_str());
        for (auto _ : state) {
        }
        return;
    }
    SyncServiceProcess service(
        {PostgresTarget{cluster.host(), cluster.port(), cluster.databaseName(), cluster.user(),
                        cluster.password()},
         {}});
    if (!service.start()) {
        state.SkipWithError(service.error().toStdString().c_str());
        for (auto _ : state) {
        }
        return;
    }
    runLoad(state, service, postgresFigures, false);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // One iteration per benchmark, each a whole load run, reported in wall time.
    benchmark::RegisterBenchmark("service/sqlite", runSQLite)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("service/postgres", runPostgres)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    // Called after registration, so command-line filters apply to both benchmarks.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Only the SQLite run and its floor are required; a PostgreSQL run that did not complete
    // prints as zeros.
    if (sqliteFigures.requests == 0 || floorFigures.medianMs <= 0) {
        std::printf("service: the SQLite run did not complete\n");
        return 1;
    }
    // Example: a median of 6 ms against a floor of 2 ms gives 3.0, which meets a target of 3.0.
    const double ratio = sqliteFigures.medianMs / floorFigures.medianMs;
    std::printf(
        "\n%d clients, %d creates then %d incremental syncs each; floor GET health/live: "
        "median %.2f ms, %.0f req/s\n",
        clients, firstSyncItems, incrementalSyncs, floorFigures.medianMs,
        floorFigures.requestsPerSecond);
    std::printf("sqlite: %lld requests, median %.2f ms; postgres: %lld requests, median %.2f ms\n",
                sqliteFigures.requests, sqliteFigures.medianMs, postgresFigures.requests,
                postgresFigures.medianMs);
    std::printf("target: ratio to floor <= %.1fx on SQLite: %s\n", target,
                ratio <= target ? "OK" : "MISSED");
    std::printf(
        "service: sqlite %.0f req/s p99 %.1f ms, postgres %.0f req/s p99 %.1f ms; "
        "ratio to floor %.2fx\n",
        sqliteFigures.requestsPerSecond, sqliteFigures.p99Ms, postgresFigures.requestsPerSecond,
        postgresFigures.p99Ms, ratio);
    return 0;
}
