#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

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
    kestrova::MainWindow window;
    window.show();
    return QApplication::exec();
}
