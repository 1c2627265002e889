#include <QApplication>
#include <QLibraryInfo>
#include <QNetworkAccessManager>
#include <QTranslator>

#include "AppServices.h"
#include "AppStore.h"
#include "config/ApplicationInfo.h"
#include "shell/MainWindow.h"
#include "theme/KestrovaTheme.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kestrova"));
    QApplication::setApplicationName(QStringLiteral("Kestrova"));
    QApplication::setDesktopFileName(kestrova::ApplicationInfo::bundleIdentifier());

    // Qt's own dialogs (file panels, message boxes) speak Russian like the rest of the interface.
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_ru"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTranslator);
    }

    kestrova::KestrovaTheme::apply(application);

    // The one network manager of the process and the one application state, both for the life
    // of the event loop.
    QNetworkAccessManager network;
    kestrova::AppServices services = kestrova::systemServices(&network);
    // The rows compute their codes at the time of the clock the store runs on.
    const std::shared_ptr<kestrova::Clock> clock = services.clock;
    kestrova::AppStore store(std::move(services));

    // The window's content starts the store when it is first shown and follows the
    // application's activation from then on.
    kestrova::MainWindow window(store, clock);
    window.show();
    return QApplication::exec();
}
