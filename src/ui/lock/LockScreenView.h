#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrova {

class AppStore;

// Covers the whole window while the store is locked or the codes are behind the privacy cover.
// Locked, it asks for the PIN (and offers the fingerprint when that is on); covered without a
// lock it shows only the mark, because a PIN entry would have nothing to unlock.
class LockScreenView : public QWidget {
    Q_OBJECT

public:
    explicit LockScreenView(AppStore& store, QWidget* parent = nullptr);

    // Follows the store: shown while covered or locked, with an empty field each time it appears.
    void follow();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void submit();

    AppStore& store_;
    QLabel* title_;
    QLabel* hint_;
    QLineEdit* pin_;
    QPushButton* unlock_;
    QPushButton* biometrics_;
    bool working_ = false;
};

}  // namespace kestrova
