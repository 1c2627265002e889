/*
 * Formats log records as one compact JSON line each, adding time and level, and hands each line to
 * a sink under a mutex. A process-wide atomic pointer names the log that receives Qt's messages.
 * captureQtMessages sets that pointer and installs the handler, and the destructor clears it only
 * if it still points at this log.
 */
#include "ServiceLog.h"

#include <QDateTime>
#include <QJsonDocument>

#include <atomic>
#include <cstdio>

#include "common/ServiceClock.h"

namespace kestrova::server {

namespace {

// Read by the Qt handler on any thread; while it is null, Qt messages are dropped.
std::atomic<ServiceLog*> qtTarget{nullptr};

const char* levelName(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return "debug";
        case LogLevel::info:
            return "info";
        case LogLevel::warning:
            return "warning";
        case LogLevel::error:
            return "error";
    }
    return "info";
}

LogLevel levelOf(QtMsgType type) {
    switch (type) {
        case QtDebugMsg:
            return LogLevel::debug;
        case QtInfoMsg:
            return LogLevel::info;
        case QtWarningMsg:
            return LogLevel::warning;
        // Critical and fatal messages both become error lines.
        case QtCriticalMsg:
        case QtFatalMsg:
            return LogLevel::error;
    }
    return LogLevel::info;
}

void writeToStderr(const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    // Flushed after each line so output reaches stderr as it is written.
    std::fflush(stderr);
}

void forwardQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    ServiceLog* log = qtTarget.load();
    if (log == nullptr) return;
    QJsonObject fields{{QStringLiteral("message"), text}};
    if (context.category != nullptr)
        fields.insert(QStringLiteral("category"), QString::fromUtf8(context.category));
    log->event(levelOf(type), QStringLiteral("qt"), std::move(fields));
}

}  // namespace

ServiceLog::ServiceLog(const ServiceClock& clock, LogLevel minimum, Sink sink)
    : clock_(clock), minimum_(minimum), sink_(sink ? std::move(sink) : Sink(writeToStderr)) {}

ServiceLog::~ServiceLog() {
    if (!capturing_) return;
    ServiceLog* self = this;
    // The handler is removed only while the pointer still names this log, so destroying this log
    // does not stop another log that took over capturing.
    if (qtTarget.compare_exchange_strong(self, nullptr)) qInstallMessageHandler(nullptr);
}

void ServiceLog::request(const QByteArray& method, const QString& path, int status,
                         qint64 durationMs, const QHostAddress& peer) {
    write(LogLevel::info, {{QStringLiteral("event"), QStringLiteral("request")},
                           {QStringLiteral("method"), QString::fromLatin1(method)},
                           {QStringLiteral("path"), path},
                           {QStringLiteral("status"), status},
                           {QStringLiteral("durationMs"), durationMs},
                           {QStringLiteral("peer"), peer.toString()}});
}

void ServiceLog::event(LogLevel level, const QString& event, QJsonObject fields) {
    fields.insert(QStringLiteral("event"), event);
    write(level, std::move(fields));
}

void ServiceLog::captureQtMessages() {
    capturing_ = true;
    qtTarget.store(this);
    qInstallMessageHandler(forwardQtMessage);
}

bool ServiceLog::parseLevel(const QString& text, LogLevel& level) {
    for (LogLevel candidate :
         {LogLevel::debug, LogLevel::info, LogLevel::warning, LogLevel::error}) {
        // Matches case-insensitively, so "WARNING" gives warning. When nothing matches, `level` is
        // left unchanged.
        if (text.compare(QLatin1String(levelName(candidate)), Qt::CaseInsensitive) == 0) {
            level = candidate;
            return true;
        }
    }
    return false;
}

void ServiceLog::write(LogLevel level, QJsonObject fields) {
    // Records below the minimum are dropped before any formatting.
    if (level < minimum_) return;
    // Time and level overwrite caller fields of the same name, just as event() overwrites "event".
    fields.insert(
        QStringLiteral("time"),
        QDateTime::fromMSecsSinceEpoch(clock_.nowMs(), Qt::UTC).toString(Qt::ISODateWithMs));
    fields.insert(QStringLiteral("level"), QLatin1String(levelName(level)));
    QByteArray line = QJsonDocument(fields).toJson(QJsonDocument::Compact);
    line.append('\n');
    // Only the sink call is locked, which keeps lines from concurrent callers from interleaving.
    const std::lock_guard lock(mutex_);
    sink_(line);
}

}  // namespace kestrova::server
