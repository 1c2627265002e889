/*
 * Runs the built kestrova-sync binary as a child process for tests. start() runs initialise() once
 * (--init into the temporary folder, then a free port), then launch() with the settings passed as
 * KESTROVA_SYNC_ environment variables. It then polls health until it gets 200 or the process
 * exits. The folder, config path and port outlast kill() and stop(), so a later start() relaunches
 * the same deployment. Output goes to a log file that output() reads back for error messages, and
 * lastEmailCode() reads the mail the service leaves in the folder's outbox.
 */
#include "SyncServiceProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <sys/prctl.h>
#include <sys/stat.h>

#include <csignal>

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include "support/FreePort.h"
#include "support/LoopbackHttpClient.h"

namespace kestrova::test {

namespace {

// Bounds every wait here: the init run, the process start, health polling, and the waits in stop()
// and kill().
constexpr int startTimeoutMs = 30'000;

// Maps a settings key to its variable: "http/port" becomes KESTROVA_SYNC_HTTP_PORT.
QString environmentName(const QString& key) {
    QString name = key.toUpper();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("KESTROVA_SYNC_") + name;
}

}  // namespace

SyncServiceProcess::SyncServiceProcess() : SyncServiceProcess(Options{}) {}

SyncServiceProcess::SyncServiceProcess(Options options) : options_(std::move(options)) {}

SyncServiceProcess::~SyncServiceProcess() {
    // A child still running is SIGKILLed so it does not outlive the fixture.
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
    // A failed initialise() leaves initialised_ false, so the next start() runs --init again.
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
    // A timeout or a nonzero exit fails, and the merged channels put both streams into the
    // message.
    if (!init.waitForFinished(startTimeoutMs) || init.exitCode() != 0) {
        error_ =
            QStringLiteral("kestrova-sync --init failed: ") + QString::fromUtf8(init.readAll());
        return false;
    }
    configPath_ = folder_.filePath(QStringLiteral("kestrova-sync.conf"));
    // The port is chosen once, so a restart reuses it and baseURL() stays valid.
    port_ = freeLoopbackPort();
    initialised_ = true;
    return true;
}

QProcessEnvironment SyncServiceProcess::environment() const {
    QMap<QString, QString> settings{
        {QStringLiteral("http/listen"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("http/port"), QString::number(port_)},
        {QStringLiteral("http/certificate"), QString()},
        {QStringLiteral("http/key"), QString()},
        {QStringLiteral("log/level"), QStringLiteral("warning")},
        // A test signs many users in from one address within seconds, over many connections
        // at once, and hashing at the production cost would make each sign-up take a
        // noticeable while.
        {QStringLiteral("accounts/attempts_per_address"), QStringLiteral("1000000")},
        {QStringLiteral("accounts/attempts_per_account"), QStringLiteral("1000000")},
        {QStringLiteral("accounts/failures_per_account"), QStringLiteral("1000000")},
        {QStringLiteral("http/connections_per_address"), QStringLiteral("1000")},
        {QStringLiteral("accounts/argon2_time_cost"), QStringLiteral("1")},
        {QStringLiteral("accounts/argon2_memory_kib"), QStringLiteral("8192")},
    };
    if (options_.postgres) {
        const PostgresTarget& pg = *options_.postgres;
        settings.insert(QStringLiteral("database/backend"), QStringLiteral("postgresql"));
        settings.insert(QStringLiteral("database/host"), pg.host);
        settings.insert(QStringLiteral("database/port"), QString::number(pg.port));
        settings.insert(QStringLiteral("database/name"), pg.name);
        settings.insert(QStringLiteral("database/user"), pg.user);
        settings.insert(QStringLiteral("database/password"), pg.password);
    }
    // Caller settings go in last: QMap::insert replaces equal keys, so options_.settings override
    // both the defaults and the PostgreSQL values.
    settings.insert(options_.settings);
    // Starts from the test's own environment, so the child keeps PATH and the rest.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        environment.insert(environmentName(it.key()), it.value());
    return environment;
}

QString SyncServiceProcess::sealingKeyFile() const {
    return folder_.filePath(QStringLiteral("sealing.key"));
}

bool SyncServiceProcess::launch() {
    process_ = std::make_unique<QProcess>();
    process_->setProcessEnvironment(environment());
    process_->setWorkingDirectory(folder_.path());
    // Append mode keeps earlier runs' output in the same log across restarts.
    process_->setStandardOutputFile(logFile(), QIODevice::Append);
    process_->setStandardErrorFile(logFile(), QIODevice::Append);
    // A test binary that dies (a crash, a timeout's kill) takes its service along instead of
    // leaving it running.
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_->start(binary(), {QStringLiteral("--config"), configPath_});
    if (!process_->waitForStarted(startTimeoutMs)) {
        error_ = QStringLiteral("kestrova-sync did not start: ") + process_->errorString();
        return false;
    }
    return true;
}

bool SyncServiceProcess::waitUntilHealthy() {
    // Each probe gives up after two seconds. It leaves from controlAddress(), so health checks
    // stay apart from the client's traffic.
    LoopbackHttpClient client(host(), port_, std::chrono::seconds(2));
    client.setSourceAddress(controlAddress());
    const QDeadlineTimer deadline(startTimeoutMs);
    while (!deadline.hasExpired()) {
        if (client.get(basePath() + QStringLiteral("health")).status == 200) return true;
        // Between probes, waits 50 ms for an exit. An exit means the service died, so the loop
        // stops early and reports its log.
        if (process_->waitForFinished(50)) {
            error_ = QStringLiteral("kestrova-sync exited: ") + output();
            return false;
        }
    }
    error_ = QStringLiteral("kestrova-sync did not answer on health: ") + output();
    return false;
}

std::optional<QString> SyncServiceProcess::lastEmailCode(const QString& email) const {
    // Letters are files named by random ids: the newest is found by its time, to the
    // nanosecond, since a test asks for codes in quick succession.
    QDir outbox(folder_.filePath(QStringLiteral("outbox")));
    std::vector<std::pair<timespec, QString>> letters;
    for (const QFileInfo& letter : outbox.entryInfoList(QDir::Files)) {
        struct stat status {};
        if (::stat(QFile::encodeName(letter.filePath()).constData(), &status) != 0) continue;
        letters.emplace_back(status.st_mtim, letter.filePath());
    }
    // Newest first: seconds compared, then nanoseconds.
    std::sort(letters.begin(), letters.end(), [](const auto& a, const auto& b) {
        return std::tie(a.first.tv_sec, a.first.tv_nsec) >
               std::tie(b.first.tv_sec, b.first.tv_nsec);
    });
    // Six digits with no digit on either side, so part of a longer number never matches.
    static const QRegularExpression code(QStringLiteral("(?<![0-9])([0-9]{6})(?![0-9])"));
    for (const auto& [time, path] : letters) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString letter = QString::fromUtf8(file.readAll());
        // The head ends at the first blank line, and the address is looked for only there, so a
        // mention in the body does not count.
        const qsizetype bodyStart = letter.indexOf(QStringLiteral("\r\n\r\n"));
        const QString head = letter.left(bodyStart);
        if (!head.contains(email, Qt::CaseInsensitive)) continue;
        const QRegularExpressionMatch match = code.match(letter.mid(bodyStart));
        // The newest letter to this address that holds a code wins; letters without one are passed
        // over.
        if (match.hasMatch()) return match.captured(1);
    }
    return std::nullopt;
}

void SyncServiceProcess::kill() {
    if (!process_) return;
    process_->kill();
    // Waits, so running() reports false once kill() returns.
    process_->waitForFinished(startTimeoutMs);
}

bool SyncServiceProcess::stop() {
    if (!running()) return true;
    process_->terminate();
    // SIGTERM first. If the process outlasts the timeout it is SIGKILLed and the result is false.
    const bool ended = process_->waitForFinished(startTimeoutMs);
    if (!ended) kill();
    // True only when the process ended in time and exited normally, not by a crash.
    return ended && process_->exitStatus() == QProcess::NormalExit;
}

QString SyncServiceProcess::logFile() const {
    return folder_.filePath(QStringLiteral("service.log"));
}

QString SyncServiceProcess::output() const {
    QFile log(logFile());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

}  // namespace kestrova::test
