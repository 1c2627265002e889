#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace kestrova {

class AppStore;

// What the main area shows when no account is visible: for an empty vault, a way to add the
// first code; for a search that matches none of the codes there are, that nothing was found.
class EmptyVaultView : public QWidget {
    Q_OBJECT

public:
    explicit EmptyVaultView(AppStore& store, QWidget* parent = nullptr);

private:
    void refresh();

    AppStore& store_;
    QLabel* title_;
    QLabel* hint_;
    QPushButton* add_;
};

}  // namespace kestrova
