#pragma once

#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
class QPropertyAnimation;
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

    // How long the overlay takes to fade fully in or out, 0.18 s unless set.
    void setFadeDuration(int milliseconds) { fadeMilliseconds_ = milliseconds; }

    // Follows the store: shown while covered or locked, with an empty field each time it appears.
    // It fades in and out; while fading out it still covers the window and takes no input.
    void follow();
    // True while the overlay is on its way out.
    bool isLeaving() const { return leaving_; }
    bool isFading() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void submit();
    void fadeTo(double opacity);
    void fadeFinished();

    AppStore& store_;
    QLabel* title_;
    QLabel* hint_;
    QLineEdit* pin_;
    QPushButton* unlock_;
    QPushButton* biometrics_;
    QGraphicsOpacityEffect* opacity_;
    QPropertyAnimation* fade_;
    int fadeMilliseconds_ = 180;
    bool working_ = false;
    bool leaving_ = false;
};

}  // namespace kestrova
