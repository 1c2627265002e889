#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QNetworkAccessManager>
#include <QTranslator>

#include <cstdio>

#include "app/AppServices.h"
#include "app/AppStore.h"
#include "app/platform/ProcessHeap.h"
#include "app/platform/SingleInstance.h"
#include "core/config/ApplicationInfo.h"
#include "ui/shell/InterfaceLocale.h"
#include "ui/shell/MainWindow.h"
#include "ui/theme/KestrovaTheme.h"

int main(int argc, char* argv[]) {
    kestrova::ProcessHeap::shareOneArena();
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kestrova"));
    QApplication::setApplicationName(QStringLiteral("Kestrova"));
    QApplication::setDesktopFileName(kestrova::ApplicationInfo::applicationId());

    // One instance per user, decided before anything touches the vault or the keychain: a
    // second process over the vault would lose the first one's changes or have its own lost.
    kestrova::SingleInstance instance;
    switch (instance.start()) {
        case kestrova::SingleInstance::Role::primary:
            break;
        case kestrova::SingleInstance::Role::handedOver:
            return 0;
        case kestrova::SingleInstance::Role::failed:
            std::fprintf(stderr, "kestrova: %s\n", qUtf8Printable(instance.errorString()));
            return 1;
    }

    // Qt's own dialogs (file dialogs, message boxes) speak Russian like the rest of the interface.
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_ru"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTranslator);
    }

    // Dates and numbers in Russian like the texts, whatever language the system is set to.
    kestrova::InterfaceLocale::apply();
    kestrova::KestrovaTheme::apply(application);
    // The installed icon theme names the icon through the desktop file; this one is for window
    // managers that read the window's own icon, and for a build that is not installed.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/desktop/kestrova.svg")));

    // The one network manager of the process and the one application state, both for the life
    // of the event loop.
    QNetworkAccessManager network;
    kestrova::AppStore store(kestrova::systemServices(&network));

    // The window's content starts the store when it is first shown and follows the
    // application's activation from then on.
    kestrova::MainWindow window(store);
    window.show();
    QObject::connect(&instance, &kestrova::SingleInstance::activationRequested, &window,
                     &kestrova::MainWindow::bringForward);
    return QApplication::exec();
}
