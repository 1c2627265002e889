/*
 * Test support for the account service: a clock set by hand, a mailer that keeps its letters, and
 * a harness that wires an AccountService over a SQLite file in a temporary directory. The harness
 * sends requests through Router::dispatch. Tests move `clock` to pass windows and lifetimes, read
 * codes back from `mailer`, and build request bodies with the static helpers. The harness's
 * members are constructed in declaration order, which its constructor relies on.
 */
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

#include "auth/AccountService.h"
#include "common/ServiceClock.h"
#include "http/Router.h"
#include "mail/Mailer.h"
#include "storage/Database.h"

namespace kestrova::test {

class ManualClock final : public server::ServiceClock {
public:
    // Milliseconds from a fixed starting instant, changed only by advanceSeconds or by writing
    // `now`.
    qint64 nowMs() const override { return now; }
    // Seconds are turned into milliseconds, so advanceSeconds(2) moves `now` by 2000.
    void advanceSeconds(qint64 seconds) { now += seconds * 1000; }
    qint64 now = 1'800'000'000'000;
};

class RecordingMailer final : public server::Mailer {
public:
    struct Letter {
        QString to;
        QString subject;
        QString text;
    };
    void send(const QString& to, const QString& subject, const QString& text) override {
        // With `failing` set, the send throws before recording, so a failed send leaves no letter.
        if (failing) throw std::runtime_error("relay down");
        letters.push_back({to, subject, text});
    }
    // The six-digit code of the last letter to `to`.
    std::optional<QString> lastCode(const QString& to) const {
        // Newest letters first. `to` is compared exactly, case included, and a letter to `to` with
        // no code line is passed over for older ones.
        for (auto it = letters.rbegin(); it != letters.rend(); ++it) {
            if (it->to != to) continue;
            // With MultilineOption the anchors match at each line, so the code is a line holding
            // six digits and nothing else.
            const auto match = QRegularExpression(QStringLiteral("^(\\d{6})$"),
                                                  QRegularExpression::MultilineOption)
                                   .match(it->text);
            if (match.hasMatch()) return match.captured(1);
        }
        return std::nullopt;
    }
    std::vector<Letter> letters;
    bool failing = false;
};

struct Tokens {
    QString access;
    QString refresh;
};

// The account routes over a real SQLite file, a clock the test moves and a recording mailer;
// requests go through Router::dispatch as the HTTP front end sends them.
class AccountsHarness {
public:
    // Low Argon2 costs keep hashing fast, limits of 1000 keep rate limiting out of tests that do
    // not lower them, and the code key is fixed.
    static server::AccountsSettings cheapSettings() {
        server::AccountsSettings settings;
        settings.argon2TimeCost = 1;
        settings.argon2MemoryKiB = 8;
        settings.attemptsPerAddress = 1000;
        settings.attemptsPerAccount = 1000;
        settings.failuresPerAccount = 1000;
        settings.codeKey = codeKey();
        return settings;
    }

    // 32 repeated bytes, the same in every harness.
    static QByteArray codeKey() { return QByteArray(32, '\x2a'); }

    explicit AccountsHarness(server::AccountsSettings accountSettings = cheapSettings())
        : settings(std::move(accountSettings)), database(sqlite()) {
        // Tables are made before the service is created and installed on the router.
        database.migrate();
        service = std::make_unique<server::AccountService>(database, clock, mailer, settings);
        service->install(router);
    }

    server::HttpResponse call(const QByteArray& method, const QString& path,
                              const QByteArray& body = {},
                              const std::optional<QString>& token = std::nullopt,
                              const QString& peer = QStringLiteral("192.0.2.1")) const {
        server::HttpRequest request;
        request.method = method;
        request.path = path;
        request.body = body;
        request.peer = QHostAddress(peer);
        if (token) request.headers.insert("authorization", "Bearer " + token->toLatin1());
        return router.dispatch(request);
    }

    server::HttpResponse post(const QString& path, const QJsonObject& body,
                              const std::optional<QString>& token = std::nullopt) const {
        return call("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), token);
    }

    static QJsonObject json(const server::HttpResponse& response) {
        // A body that is not a JSON object gives an empty object, so message() and tokens() then
        // yield empty strings.
        return QJsonDocument::fromJson(response.body).object();
    }
    static QString message(const server::HttpResponse& response) {
        return json(response).value(QStringLiteral("message")).toString();
    }
    static Tokens tokens(const server::HttpResponse& response) {
        const QJsonObject object = json(response);
        return {object.value(QStringLiteral("accessToken")).toString(),
                object.value(QStringLiteral("refreshToken")).toString()};
    }

    static QJsonObject credentials(const QString& email, const QString& password) {
        return {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    }
    static QJsonObject emailBody(const QString& email) {
        return {{QStringLiteral("email"), email}};
    }
    static QJsonObject codeBody(const QString& email, const QString& code) {
        return {{QStringLiteral("email"), email}, {QStringLiteral("code"), code}};
    }
    static QJsonObject refreshBody(const QString& token) {
        return {{QStringLiteral("refreshToken"), token}};
    }

    Tokens registerAccount(const QString& email, const QString& password) {
        return tokens(post(QStringLiteral("auth/register"), credentials(email, password)));
    }
    Tokens login(const QString& email, const QString& password) {
        return tokens(post(QStringLiteral("auth/login"), credentials(email, password)));
    }
    Tokens signInByCode(const QString& email) {
        post(QStringLiteral("auth/email-code/request"), emailBody(email));
        // Letters go to the lower-case address, so the lookup lowers `email`; when no code is
        // found, an empty code is sent.
        const QString code = mailer.lastCode(email.toLower()).value_or(QString());
        return tokens(post(QStringLiteral("auth/email-code/confirm"), codeBody(email, code)));
    }

    // The profile's status for an access token: 200 while the session lives, 401 after.
    int profileStatus(const QString& access) const {
        return call("GET", QStringLiteral("auth/account"), {}, access).status;
    }
    QJsonObject profile(const QString& access) const {
        return json(call("GET", QStringLiteral("auth/account"), {}, access));
    }

    // `table` goes into the SQL text as given; -1 means the query gave no row.
    qint64 count(const QString& table) {
        QSqlDatabase db = database.connection();
        server::SqlRows query =
            server::execute(db, QStringLiteral("SELECT COUNT(*) FROM ") + table);
        return query.next() ? query.value(0).toLongLong() : -1;
    }

    // Declaration order is construction order: `dir` must precede `database`, and `service` is
    // given `database`, `clock`, `mailer` and `settings`, all constructed before it and destroyed
    // after it.
    QTemporaryDir dir;
    ManualClock clock;
    RecordingMailer mailer;
    server::AccountsSettings settings;
    server::Database database;
    std::unique_ptr<server::AccountService> service;
    server::Router router;

private:
    server::DatabaseSettings sqlite() const {
        server::DatabaseSettings db;
        // The SQLite file lies in the temporary directory, which is removed with the harness.
        db.sqlitePath = dir.filePath(QStringLiteral("sync.sqlite3"));
        return db;
    }
};

}  // namespace kestrova::test
