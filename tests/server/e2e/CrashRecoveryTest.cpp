#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QThread>
#include <QUuid>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "support/LoopbackHttpClient.h"
#include "support/PostgresCluster.h"
#include "support/SyncServiceProcess.h"

namespace kestrova::test {
namespace {

QJsonObject payload(const QString& label) {
    return QJsonObject{{QStringLiteral("issuer"), QStringLiteral("Crash")},
                       {QStringLiteral("label"), label},
                       {QStringLiteral("secretBase32"), QStringLiteral("JBSWY3DPEHPK3PXP")},
                       {QStringLiteral("algorithm"), QStringLiteral("SHA1")},
                       {QStringLiteral("digits"), 6},
                       {QStringLiteral("periodSeconds"), 30},
                       {QStringLiteral("sortOrder"), 0}};
}

// A client that carries on through crashes as the real one does: a request that got no answer
// is sent again, unchanged, once the service is back. It remembers what the service
// acknowledged, which is all the service owes it after a crash.
class PersistentWriter {
public:
    // `started` hears of every process the writer brings back.
    PersistentWriter(SyncServiceProcess& service, std::function<void(qint64)> started)
        : service_(service), started_(std::move(started)) {}

    // Registers and confirms the address, as the vault needs.
    ::testing::AssertionResult signUp() {
        const QString email = QStringLiteral("crash@example.org");
        const LoopbackResponse answer =
            send("POST", QStringLiteral("auth/register"),
                 QJsonObject{{QStringLiteral("email"), email},
                             {QStringLiteral("password"), QStringLiteral("crash-password-1")}});
        token_ = answer.json().object().value(QStringLiteral("accessToken")).toString();
        if (token_.isEmpty()) return ::testing::AssertionFailure() << answer.body.constData();
        const LoopbackResponse confirmed =
            send("POST", QStringLiteral("auth/email/verification/confirm-code"),
                 QJsonObject{
                     {QStringLiteral("email"), email},
                     {QStringLiteral("code"), service_.lastEmailCode(email).value_or(QString())}});
        if (confirmed.status != 200)
            return ::testing::AssertionFailure() << confirmed.body.constData();
        return ::testing::AssertionSuccess();
    }

    void create() {
        const QString clientId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const QString label = QStringLiteral("created %1").arg(labels_.size());
        const LoopbackResponse answer =
            send("POST", QStringLiteral("vault/items"),
                 QJsonObject{{QStringLiteral("clientId"), clientId},
                             {QStringLiteral("payload"), payload(label)},
                             {QStringLiteral("version"), 1}});
        ASSERT_TRUE(answer.status == 200 || answer.status == 201) << answer.body.constData();
        const QJsonObject item = answer.json().object();
        const QString id = item.value(QStringLiteral("id")).toString();
        ASSERT_EQ(item.value(QStringLiteral("clientId")).toString().toUpper(), clientId);
        ASSERT_FALSE(id.isEmpty());
        ids_.push_back(id);
        byClientId_[clientId] = id;
        labels_[id] = label;
        versions_[id] = item.value(QStringLiteral("version")).toInteger();
        orderCurrent_ = false;  // a create joins the order, which takes a new version
    }

    void update() {
        const QString id = ids_[QRandomGenerator::global()->bounded(static_cast<int>(ids_.size()))];
        const QString label = QStringLiteral("edited %1").arg(++edits_);
        const LoopbackResponse answer =
            send("PATCH", QStringLiteral("vault/items/") + id,
                 QJsonObject{{QStringLiteral("payload"), payload(label)},
                             {QStringLiteral("version"), versions_[id] + 1}});
        ASSERT_EQ(answer.status, 200) << answer.body.constData();
        const qint64 version = answer.json().object().value(QStringLiteral("version")).toInteger();
        EXPECT_GT(version, versions_[id]) << "an acknowledged update got no new version";
        versions_[id] = version;
        labels_[id] = label;
    }

    void reorder() {
        std::vector<QString> ids = ids_;
        std::reverse(ids.begin(), ids.end());
        QJsonArray itemIds;
        for (const QString& id : ids) itemIds.append(id);
        // A put meets 409 when creates have changed the order since it was last read, or when
        // its answer was lost and it already counts; the writer then reads the order again, as
        // the client's order synchronisation does. Kills may land on several puts in a row. A
        // 409 for neither reason is a fault.
        for (int attempt = 0; attempt < 20; ++attempt) {
            const int restartsBefore = restarts_;
            const LoopbackResponse answer =
                send("PUT", QStringLiteral("vault/order"),
                     QJsonObject{{QStringLiteral("itemIds"), itemIds},
                                 {QStringLiteral("version"), orderVersion_}});
            if (answer.status == 409) {
                ASSERT_TRUE(!orderCurrent_ || restarts_ > restartsBefore)
                    << "409 on a put of the current version, with no lost answer before it: "
                    << answer.body.constData();
                orderVersion_ = send("GET", QStringLiteral("vault/order"))
                                    .json()
                                    .object()
                                    .value(QStringLiteral("version"))
                                    .toInteger();
                orderCurrent_ = true;
                continue;
            }
            ASSERT_EQ(answer.status, 200) << answer.body.constData();
            orderVersion_ = answer.json().object().value(QStringLiteral("version")).toInteger();
            orderCurrent_ = true;
            order_ = ids;
            return;
        }
        FAIL() << "the order put kept clashing";
    }

    // Everything acknowledged is there, once, as last acknowledged.
    void expectDurable() {
        const LoopbackResponse listing = send("GET", QStringLiteral("vault/items"));
        ASSERT_EQ(listing.status, 200);
        std::map<QString, int> seen;
        for (const QJsonValue& value :
             listing.json().object().value(QStringLiteral("items")).toArray()) {
            const QJsonObject item = value.toObject();
            const QString id = item.value(QStringLiteral("id")).toString();
            ++seen[item.value(QStringLiteral("clientId")).toString().toUpper()];
            ASSERT_TRUE(labels_.count(id)) << "an item nobody created: " << id.toStdString();
            EXPECT_EQ(item.value(QStringLiteral("payload"))
                          .toObject()
                          .value(QStringLiteral("label"))
                          .toString(),
                      labels_[id]);
            EXPECT_EQ(item.value(QStringLiteral("version")).toInteger(), versions_[id]);
        }
        EXPECT_EQ(seen.size(), byClientId_.size()) << "acknowledged creates lost";
        for (const auto& [clientId, count] : seen) {
            EXPECT_EQ(count, 1) << "duplicated create " << clientId.toStdString();
            EXPECT_TRUE(byClientId_.count(clientId));
        }
        if (order_.empty()) return;
        const QJsonObject order = send("GET", QStringLiteral("vault/order")).json().object();
        std::vector<QString> stored;
        for (const QJsonValue& id : order.value(QStringLiteral("itemIds")).toArray())
            stored.push_back(id.toString());
        // Items created after the last acknowledged put join the order somewhere; the ones it
        // placed keep their places relative to each other.
        std::vector<QString> placed;
        for (const QString& id : stored) {
            if (std::find(order_.begin(), order_.end(), id) != order_.end()) placed.push_back(id);
        }
        EXPECT_EQ(placed, order_);
    }

    std::size_t created() const { return ids_.size(); }
    int restarts() const { return restarts_; }

private:
    LoopbackResponse send(const QByteArray& method, const QString& path,
                          const std::optional<QJsonObject>& body = std::nullopt) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            LoopbackHttpClient& http = client();
            const QString full = service_.basePath() + path;
            const LoopbackResponse answer =
                body ? http.send(method, full, QJsonDocument(*body), token_)
                     : http.request(method, full, {}, token_);
            if (answer.status != 0) return answer;
            // No answer: the service died. Bring it back and send the same request again.
            http_.reset();
            service_.kill();
            if (!service_.start()) ADD_FAILURE() << service_.error().toStdString();
            started_(service_.processId());
            ++restarts_;
        }
        return {};
    }
    LoopbackHttpClient& client() {
        if (!http_) http_ = std::make_unique<LoopbackHttpClient>(service_.host(), service_.port());
        return *http_;
    }

    SyncServiceProcess& service_;
    std::function<void(qint64)> started_;
    std::unique_ptr<LoopbackHttpClient> http_;
    QString token_;
    std::vector<QString> ids_;
    std::map<QString, QString> byClientId_;
    std::map<QString, QString> labels_;
    std::map<QString, qint64> versions_;
    std::vector<QString> order_;
    qint64 orderVersion_ = 0;
    bool orderCurrent_ = false;  // whether orderVersion_ is the order's version on the service
    int edits_ = 0;
    int restarts_ = 0;
};

// Kills the process at random moments, from outside, as a power cut or the OOM killer would.
class RandomKiller {
public:
    // QProcess stays on the test's thread; the killer only reads the pid it was told.
    void start(int kills) {
        thread_.reset(QThread::create([this, kills] {
            for (int k = 0; k < kills && !stop_; ++k) {
                QThread::msleep(50 + QRandomGenerator::global()->bounded(250));
                const qint64 pid = pid_.load();
                if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
                ++killed_;
            }
        }));
        thread_->start();
    }
    ~RandomKiller() {
        stop_ = true;
        if (thread_) thread_->wait();
    }
    void track(qint64 pid) { pid_ = pid; }
    bool done() const { return thread_->isFinished(); }
    int killed() const { return killed_; }

private:
    std::unique_ptr<QThread> thread_;
    std::atomic<qint64> pid_{0};
    std::atomic<bool> stop_{false};
    std::atomic<int> killed_{0};
};

void writeThroughCrashes(SyncServiceProcess& service) {
    ASSERT_TRUE(service.start()) << service.error().toStdString();
    constexpr int kills = 6;
    RandomKiller killer;
    killer.track(service.processId());
    PersistentWriter writer(service, [&killer](qint64 pid) { killer.track(pid); });
    // Signed up before the kills begin: a resent registration would meet its own account.
    ASSERT_TRUE(writer.signUp());
    killer.start(kills);
    for (int step = 0; !killer.done() || step < 30; ++step) {
        const int dice = QRandomGenerator::global()->bounded(10);
        if (writer.created() < 3 || dice < 5) {
            writer.create();
        } else if (dice < 8) {
            writer.update();
        } else {
            writer.reorder();
        }
        if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_GT(writer.restarts(), 0) << "no kill landed during the writes";
    ::testing::Test::RecordProperty("restarts", writer.restarts());
    ::testing::Test::RecordProperty("items", static_cast<int>(writer.created()));
    // A clean restart on top, so the check reads what is on disk rather than in a cache.
    service.kill();
    ASSERT_TRUE(service.start()) << service.error().toStdString();
    writer.expectDurable();
}

TEST(CrashRecovery, SQLiteLosesAndDuplicatesNothingAcknowledged) {
    SyncServiceProcess service;
    writeThroughCrashes(service);
}

TEST(CrashRecovery, PostgreSQLLosesAndDuplicatesNothingAcknowledged) {
    const QString skip = PostgresCluster::skipReason();
    if (!skip.isEmpty()) GTEST_SKIP() << skip.toStdString();
    QString reason;
    PostgresCluster* cluster = PostgresCluster::shared(&reason);
    ASSERT_NE(cluster, nullptr) << reason.toStdString();
    ASSERT_TRUE(cluster->createDatabase(QStringLiteral("crash")));
    SyncServiceProcess service(
        {PostgresTarget{cluster->host(), cluster->port(), QStringLiteral("crash"), cluster->user(),
                        cluster->password()},
         {}});
    writeThroughCrashes(service);
}

}  // namespace
}  // namespace kestrova::test
