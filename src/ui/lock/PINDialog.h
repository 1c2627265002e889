#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kestrova {

class AppStore;

// Sets or changes the PIN (`set`) or removes it (`disable`). It closes only when the store
// accepted; a refusal leaves it open and the store's message shows in the window's alert.
class PINDialog : public QDialog {
    Q_OBJECT

public:
    enum class Mode { set, disable };

    PINDialog(AppStore& store, Mode mode, QWidget* parent = nullptr);

private:
    void refresh();
    void confirm();

    AppStore& store_;
    Mode mode_;
    QLineEdit* pin_;
    QLineEdit* repeated_;
    QPushButton* confirm_;
    bool working_ = false;
};

}  // namespace kestrova
