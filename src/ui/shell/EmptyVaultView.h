#pragma once

#include <QWidget>

namespace kestrova {

class AppStore;

// What the main area shows when no account is visible: an empty vault or a search without
// matches.
class EmptyVaultView : public QWidget {
    Q_OBJECT

public:
    explicit EmptyVaultView(AppStore& store, QWidget* parent = nullptr);
};

}  // namespace kestrova
