// kestrova-sync: the sync service. `--init DIR` prepares a folder to run from; `--config FILE`
// runs until SIGTERM or SIGINT, then lets the requests in progress finish.
#include <QCommandLineParser>
#include <QCoreApplication>

#include <sys/stat.h>

#include <csignal>
#include <cstdio>

#include "common/ServiceClock.h"
#include "common/ServiceLog.h"
#include "config/ServiceConfig.h"
#include "config/ServiceInit.h"
#include "service/SyncService.h"

using namespace kestrova::server;

namespace {

int initialise(const QString& folder, const ServiceClock& clock) {
    try {
        ServiceInit::write(folder, clock.nowMs());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kestrova-sync: %s\n", error.what());
        return 1;
    }
    std::printf(
        "Wrote %s/kestrova-sync.conf, sealing.key, codes.key, tls.crt and tls.key.\n"
        "Back up sealing.key: without it the stored data cannot be read.\n"
        "Run: kestrova-sync --config %s/kestrova-sync.conf\n",
        qPrintable(folder), qPrintable(folder));
    return 0;
}

int run(const QString& file, const ServiceClock& clock) {
    // Whatever the service creates (the database and its journal, letters, keys) is its own:
    // the explicit modes below this are 0600 and 0700 already, and this covers any file that a
    // library makes on its own.
    ::umask(077);
    ServiceConfig config;
    try {
        config = ServiceConfig::load(file);
    } catch (const std::exception& error) {
        // The reason names the key, never a secret's value.
        ServiceLog(clock).event(LogLevel::error, QStringLiteral("bad configuration"),
                                {{QStringLiteral("file"), file},
                                 {QStringLiteral("reason"), QString::fromUtf8(error.what())}});
        return 2;
    }
    // The signals wait for sigwait() below: blocked here, before any thread starts, so that no
    // worker thread receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    ServiceLog log(clock, config.logLevel);
    log.captureQtMessages();
    SyncService service(std::move(config), clock, log);
    try {
        service.start();
    } catch (const std::exception& error) {
        log.event(LogLevel::error, QStringLiteral("start failed"),
                  {{QStringLiteral("reason"), QString::fromUtf8(error.what())}});
        return 1;
    }
    int received = 0;
    sigwait(&stopSignals, &received);
    log.event(LogLevel::info, QStringLiteral("stopping"),
              {{QStringLiteral("signal"),
                received == SIGTERM ? QStringLiteral("SIGTERM") : QStringLiteral("SIGINT")}});
    service.stop();
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrova-sync"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTROVA_SYNC_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The Kestrova sync service."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption init(QStringLiteral("init"),
                                  QStringLiteral("Write a sample configuration, a sealing key "
                                                 "and a self-signed certificate into <dir>."),
                                  QStringLiteral("dir"));
    const QCommandLineOption config(QStringLiteral("config"),
                                    QStringLiteral("Run with the configuration <file>."),
                                    QStringLiteral("file"));
    parser.addOption(init);
    parser.addOption(config);
    parser.process(application);

    const SystemServiceClock clock;
    if (parser.isSet(init)) return initialise(parser.value(init), clock);
    if (parser.isSet(config)) return run(parser.value(config), clock);
    std::fprintf(stderr, "kestrova-sync: give --config FILE or --init DIR (see --help)\n");
    return 2;
}
