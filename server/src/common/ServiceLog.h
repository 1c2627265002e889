#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <mutex>

namespace kestrova::server {

class ServiceClock;

enum class LogLevel : unsigned char { debug, info, warning, error };

// The service's structured log: one JSON object per line (by default on stderr, which systemd's
// journal collects). Lines carry what happened, never a body, a header, a query value or a
// secret: callers hand in only the fields below. Safe to call from any thread.
class ServiceLog {
public:
    using Sink = std::function<void(const QByteArray& line)>;

    explicit ServiceLog(const ServiceClock& clock, LogLevel minimum = LogLevel::info,
                        Sink sink = {});
    ~ServiceLog();
    ServiceLog(const ServiceLog&) = delete;
    ServiceLog& operator=(const ServiceLog&) = delete;

    // One answered request; `path` is the request path without its query.
    void request(const QByteArray& method, const QString& path, int status, qint64 durationMs,
                 const QHostAddress& peer);
    void event(LogLevel level, const QString& event, QJsonObject fields = {});

    // Qt's messages (the router's, the SQL drivers', Qt's own warnings) become lines of this
    // log until it is destroyed.
    void captureQtMessages();

    static bool parseLevel(const QString& text, LogLevel& level);

private:
    void write(LogLevel level, QJsonObject fields);

    const ServiceClock& clock_;
    LogLevel minimum_;
    Sink sink_;
    std::mutex mutex_;
    bool capturing_ = false;
};

}  // namespace kestrova::server
