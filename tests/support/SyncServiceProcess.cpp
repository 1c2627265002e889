#include "SyncServiceProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>

#include "support/FreePort.h"
#include "support/LoopbackHttpClient.h"

namespace kestrova::test {

namespace {

constexpr int startTimeoutMs = 30'000;
const QString configName = QStringLiteral("kestrova-sync.json");

QJsonObject merged(QJsonObject base, const QJsonObject& over) {
    for (auto it = over.begin(); it != over.end(); ++it) {
        if (it->isObject() && base.value(it.key()).isObject()) {
            base[it.key()] = merged(base.value(it.key()).toObject(), it->toObject());
        } else {
            base[it.key()] = *it;
        }
    }
    return base;
}

}  // namespace

SyncServiceProcess::SyncServiceProcess() : SyncServiceProcess(Options{}) {}

SyncServiceProcess::SyncServiceProcess(Options options) : options_(std::move(options)) {}

SyncServiceProcess::~SyncServiceProcess() {
    if (running()) kill();
}

QString SyncServiceProcess::binary() {
#ifdef KESTROVA_SYNC_BINARY
    return QStringLiteral(KESTROVA_SYNC_BINARY);
#else
    return {};
#endif
}

bool SyncServiceProcess::running() const {
    return process_ && process_->state() != QProcess::NotRunning;
}

QString SyncServiceProcess::basePath() const {
    return QStringLiteral("/api/");
}

QUrl SyncServiceProcess::baseURL() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(basePath()));
}

bool SyncServiceProcess::start() {
    if (running()) return true;
    if (!initialised_ && !initialise()) return false;
    return launch() && waitUntilHealthy();
}

bool SyncServiceProcess::initialise() {
    if (binary().isEmpty() || !QFileInfo::exists(binary())) {
        error_ = QStringLiteral("kestrova-sync was not built");
        return false;
    }
    QProcess init;
    init.setProcessChannelMode(QProcess::MergedChannels);
    init.start(binary(), {QStringLiteral("--init"), folder_.path()});
    if (!init.waitForFinished(startTimeoutMs) || init.exitCode() != 0) {
        error_ =
            QStringLiteral("kestrova-sync --init failed: ") + QString::fromUtf8(init.readAll());
        return false;
    }
    port_ = freeLoopbackPort();
    initialised_ = writeConfiguration();
    return initialised_;
}

bool SyncServiceProcess::writeConfiguration() {
    configPath_ = folder_.filePath(configName);
    QFile sample(configPath_);
    QJsonObject config;
    if (sample.open(QIODevice::ReadOnly))
        config = QJsonDocument::fromJson(sample.readAll()).object();
    sample.close();
    const QString outbox = folder_.filePath(QStringLiteral("outbox"));
    QDir().mkpath(outbox);
    QJsonObject database{
        {QStringLiteral("backend"), QStringLiteral("sqlite")},
        {QStringLiteral("sqlitePath"), folder_.filePath(QStringLiteral("sync.sqlite3"))}};
    if (options_.postgres) {
        const PostgresTarget& pg = *options_.postgres;
        database = {{QStringLiteral("backend"), QStringLiteral("postgresql")},
                    {QStringLiteral("host"), pg.host},
                    {QStringLiteral("port"), pg.port},
                    {QStringLiteral("name"), pg.name},
                    {QStringLiteral("user"), pg.user},
                    {QStringLiteral("password"), pg.password}};
    }
    // A test signs many users in from one address within seconds; hashing at the production
    // cost would make every sign-in take a noticeable while.
    const QJsonObject adapted{
        {QStringLiteral("http"),
         QJsonObject{{QStringLiteral("address"), QStringLiteral("127.0.0.1")},
                     {QStringLiteral("port"), port_},
                     {QStringLiteral("certificate"), QString()},
                     {QStringLiteral("privateKey"), QString()}}},
        {QStringLiteral("database"), database},
        {QStringLiteral("mail"), QJsonObject{{QStringLiteral("smtpHost"), QString()},
                                             {QStringLiteral("outboxFolder"), outbox}}},
        {QStringLiteral("accounts"), QJsonObject{{QStringLiteral("attemptsPerAddress"), 100000},
                                                 {QStringLiteral("attemptsPerAccount"), 100000},
                                                 {QStringLiteral("argon2MemoryKiB"), 1024},
                                                 {QStringLiteral("argon2TimeCost"), 1}}},
    };
    config = merged(merged(config, adapted), options_.settings);
    QFile file(configPath_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(QJsonDocument(config).toJson()) < 0) {
        error_ = QStringLiteral("cannot write ") + configPath_;
        return false;
    }
    return true;
}

bool SyncServiceProcess::launch() {
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->setWorkingDirectory(folder_.path());
    process_->start(binary(), {QStringLiteral("--config"), configPath_});
    if (!process_->waitForStarted(startTimeoutMs)) {
        error_ = QStringLiteral("kestrova-sync did not start: ") + process_->errorString();
        return false;
    }
    return true;
}

bool SyncServiceProcess::waitUntilHealthy() {
    LoopbackHttpClient client(host(), port_, std::chrono::seconds(2));
    const QDeadlineTimer deadline(startTimeoutMs);
    while (!deadline.hasExpired()) {
        if (client.get(basePath() + QStringLiteral("health")).status == 200) return true;
        if (process_->waitForFinished(50)) {
            error_ = QStringLiteral("kestrova-sync exited: ") + output();
            return false;
        }
    }
    error_ = QStringLiteral("kestrova-sync did not answer on health: ") + output();
    return false;
}

QJsonObject SyncServiceProcess::configuration() const {
    QFile file(configPath_);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

std::optional<QString> SyncServiceProcess::lastEmailCode(const QString& email) const {
    QDir outbox(folder_.filePath(QStringLiteral("outbox")));
    const QFileInfoList messages = outbox.entryInfoList(QDir::Files, QDir::Time);  // newest first
    static const QRegularExpression code(QStringLiteral("(?<![0-9])([0-9]{6})(?![0-9])"));
    for (const QFileInfo& message : messages) {
        QFile file(message.filePath());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(file.readAll());
        if (!text.contains(email, Qt::CaseInsensitive)) continue;
        // The code is the last six-digit number: headers (dates) come before the text.
        QString last;
        for (auto it = code.globalMatch(text); it.hasNext();) last = it.next().captured(1);
        if (!last.isEmpty()) return last;
    }
    return std::nullopt;
}

void SyncServiceProcess::kill() {
    if (!running()) return;
    process_->kill();
    process_->waitForFinished(startTimeoutMs);
    output_ += process_->readAll();
}

bool SyncServiceProcess::stop() {
    if (!running()) return true;
    process_->terminate();
    const bool ended = process_->waitForFinished(startTimeoutMs);
    output_ += process_->readAll();
    if (!ended) kill();
    return ended && process_->exitStatus() == QProcess::NormalExit;
}

QString SyncServiceProcess::output() const {
    if (process_) output_ += process_->readAll();
    return QString::fromUtf8(output_);
}

}  // namespace kestrova::test
