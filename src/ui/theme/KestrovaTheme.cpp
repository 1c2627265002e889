#include "KestrovaTheme.h"

#include <QApplication>
#include <QFile>
#include <QPalette>

#include "ui/theme/KestrovaStyle.h"

// The resources live in the static kestrova_ui library, whose registration the linker drops
// unless something refers to it; Q_INIT_RESOURCE must run outside any namespace.
static void registerResources() {
    Q_INIT_RESOURCE(resources);
}

namespace kestrova::KestrovaTheme {

void apply(QApplication& application) {
    registerResources();
    // Fusion follows the palette everywhere, so native dialogs match the dark windows too.
    application.setStyle(new KestrovaStyle);

    QPalette palette;
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, surface);
    palette.setColor(QPalette::AlternateBase, background);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, surface);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, secondaryText);
    palette.setColor(QPalette::ToolTipBase, surface);
    palette.setColor(QPalette::ToolTipText, text);
    application.setPalette(palette);

    QFile dialog(QStringLiteral(":/theme/kestrova.qss"));
    if (dialog.open(QIODevice::ReadOnly)) {
        application.setStyleSheet(QString::fromUtf8(dialog.readAll()));
    }
}

}  // namespace kestrova::KestrovaTheme
