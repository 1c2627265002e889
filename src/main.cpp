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
    kestrova::AppStore store(kestrova::systemServices(&network));
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, &store,
                     [&store](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) {
                             store.applicationBecameActive();
                         } else {
                             store.applicationBecameInactive();
                         }
                     });

    kestrova::MainWindow window;
    window.show();
    store.bootstrap();  // runs on by itself; once per process
    return QApplication::exec();
}
