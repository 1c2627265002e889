#include "LockScreenView.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

#include "app/AppStore.h"
#include "core/storage/LocalLockManager.h"
#include "ui/theme/KestrovaMark.h"
#include "ui/theme/KestrovaTheme.h"

namespace kestrova {
namespace {

// The view may be gone when the store answers (the window closed meanwhile).
QCoro::Task<> unlockWith(QPointer<LockScreenView> view, QCoro::Task<bool> attempt,
                         std::function<void(bool)> done) {
    const bool unlocked = co_await std::move(attempt);
    if (view) done(unlocked);
}

}  // namespace

LockScreenView::LockScreenView(AppStore& store, QWidget* parent)
    : QWidget(parent),
      store_(store),
      title_(new QLabel(QStringLiteral("Kestrova заблокирован"), this)),
      hint_(new QLabel(QStringLiteral("Введите PIN для доступа к кодам."), this)),
      pin_(new QLineEdit(this)),
      unlock_(new QPushButton(QStringLiteral("Разблокировать"), this)),
      biometrics_(new QPushButton(QStringLiteral("Использовать отпечаток пальца"), this)),
      opacity_(new QGraphicsOpacityEffect(this)),
      fade_(new QPropertyAnimation(opacity_, "opacity", this)) {
    setObjectName(QStringLiteral("lockScreen"));
    title_->setProperty("screenTitle", true);
    hint_->setProperty("secondary", true);
    pin_->setObjectName(QStringLiteral("pinField"));
    pin_->setEchoMode(QLineEdit::Password);
    pin_->setAlignment(Qt::AlignCenter);
    pin_->setFixedWidth(240);
    unlock_->setObjectName(QStringLiteral("unlockButton"));
    unlock_->setProperty("primaryButton", true);
    unlock_->setFixedWidth(240);
    biometrics_->setObjectName(QStringLiteral("biometricsButton"));
    biometrics_->setProperty("secondaryButton", true);
    biometrics_->setFixedWidth(240);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(new KestrovaMark(64, this), 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(title_, 0, Qt::AlignHCenter);
    column->addWidget(hint_, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(pin_, 0, Qt::AlignHCenter);
    column->addWidget(unlock_, 0, Qt::AlignHCenter);
    column->addWidget(biometrics_, 0, Qt::AlignHCenter);
    column->addStretch(1);

    connect(pin_, &QLineEdit::textChanged, this, &LockScreenView::refresh);
    connect(pin_, &QLineEdit::returnPressed, this, &LockScreenView::submit);
    connect(unlock_, &QPushButton::clicked, this, &LockScreenView::submit);
    connect(biometrics_, &QPushButton::clicked, this, [this] { store_.unlockWithBiometrics(); });
    // The effect renders through an off-screen pixmap: it is on only while a fade runs.
    opacity_->setEnabled(false);
    setGraphicsEffect(opacity_);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(fade_, &QPropertyAnimation::finished, this, &LockScreenView::fadeFinished);
    for (auto changed : {&AppStore::isLockedChanged, &AppStore::privacyCoveredChanged,
                         &AppStore::biometricsEnabledChanged}) {
        connect(&store_, changed, this, &LockScreenView::follow);
    }
    hide();
    follow();
}

void LockScreenView::follow() {
    const bool wanted = store_.isLocked() || store_.privacyCovered();
    if (wanted && isHidden()) {
        pin_->clear();
        working_ = false;
        if (parentWidget()) setGeometry(parentWidget()->rect());
        opacity_->setOpacity(0);
        show();
        raise();
        fadeTo(1);
    } else if (wanted && leaving_) {
        leaving_ = false;
        fadeTo(1);  // back before it was gone: the same overlay, as typed
    } else if (!wanted && !isHidden() && !leaving_) {
        leaving_ = true;
        fadeTo(0);  // a fade with nothing left to go ends at once, inside this call
    }
    setAttribute(Qt::WA_TransparentForMouseEvents, leaving_);
    refresh();
    if (wanted && store_.isLocked()) pin_->setFocus();
}

void LockScreenView::fadeTo(double opacity) {
    const double from = opacity_->isEnabled() ? opacity_->opacity() : 1 - opacity;
    fade_->stop();
    opacity_->setOpacity(from);
    opacity_->setEnabled(true);
    fade_->setStartValue(from);
    fade_->setEndValue(opacity);
    // A fade reversed halfway takes only the time back to where it started.
    fade_->setDuration(static_cast<int>(fadeMilliseconds_ * std::abs(opacity - from)));
    fade_->start();
}

bool LockScreenView::isFading() const {
    return fade_->state() == QAbstractAnimation::Running;
}

void LockScreenView::fadeFinished() {
    opacity_->setEnabled(false);
    if (leaving_) {
        leaving_ = false;
        pin_->clear();  // the PIN is not kept in the hidden field
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        hide();
    }
}

void LockScreenView::refresh() {
    const bool locked = store_.isLocked();
    // A leaving overlay keeps the content it had until it is gone.
    if (leaving_) return;
    for (QWidget* part : {static_cast<QWidget*>(title_), static_cast<QWidget*>(hint_),
                          static_cast<QWidget*>(pin_), static_cast<QWidget*>(unlock_)}) {
        part->setVisible(locked);
    }
    biometrics_->setVisible(locked && store_.biometricsEnabled());
    unlock_->setEnabled(pin_->text().size() >= LocalLockManager::minimumPINLength && !working_);
}

void LockScreenView::submit() {
    if (pin_->text().size() < LocalLockManager::minimumPINLength || working_) return;
    working_ = true;
    refresh();
    auto attempt = store_.unlock(pin_->text());
    unlockWith(this, std::move(attempt), [this](bool unlocked) {
        working_ = false;
        // A wrong PIN goes, so the next one is typed afresh rather than after it; the focus comes
        // back to the field when the alert that says so is closed.
        if (!unlocked) {
            pin_->clear();
            pin_->setFocus();
        }
        refresh();
    });
}

void LockScreenView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), KestrovaTheme::background);
}

}  // namespace kestrova
