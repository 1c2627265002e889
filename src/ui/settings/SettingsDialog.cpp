#include "SettingsDialog.h"

#include <QVBoxLayout>

#include "app/AppStore.h"
#include "ui/settings/SettingsView.h"

namespace kestrova {

SettingsDialog::SettingsDialog(AppStore& store, Kind kind, QWidget* parent)
    : QDialog(parent), kind_(kind), view_(new SettingsView(store)) {
    setObjectName(kind == Kind::dialog ? QStringLiteral("settingsDialog")
                                       : QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral("Настройки"));
    setWindowModality(kind == Kind::dialog ? Qt::WindowModal : Qt::NonModal);
    // Behind the lock screen: see ContentView::followCover.
    setProperty("dialog", QStringLiteral("kept"));
    setMinimumSize(520, 560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(view_);
    // The dialog's close goes through the store's flag, which the main window follows; the
    // settings window simply closes.
    connect(view_, &SettingsView::closeRequested, this, [this, &store] {
        if (kind_ == Kind::dialog) {
            store.setPresentSettings(false);
        } else {
            close();
        }
    });
}

}  // namespace kestrova
