#include "SettingsSheet.h"

#include <QVBoxLayout>

#include "AppStore.h"
#include "settings/SettingsView.h"

namespace kestrova {

SettingsSheet::SettingsSheet(AppStore& store, Kind kind, QWidget* parent)
    : QDialog(parent), kind_(kind), view_(new SettingsView(store)) {
    setObjectName(kind == Kind::sheet ? QStringLiteral("settingsSheet")
                                      : QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral("Настройки"));
    setWindowModality(kind == Kind::sheet ? Qt::WindowModal : Qt::NonModal);
    // Behind the lock screen: see ContentView::followCover.
    setProperty("sheet", QStringLiteral("kept"));
    setMinimumSize(520, 560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(view_);
    // The sheet's close goes through the store's flag, which the main window follows; the
    // settings window simply closes.
    connect(view_, &SettingsView::closeRequested, this, [this, &store] {
        if (kind_ == Kind::sheet) {
            store.setPresentSettings(false);
        } else {
            close();
        }
    });
}

}  // namespace kestrova
