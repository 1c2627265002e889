#include "LockScreenView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

#include "AppStore.h"
#include "theme/KestrovaMark.h"
#include "theme/KestrovaTheme.h"

namespace kestrova {
namespace {

// The view may be gone when the store answers (the window closed meanwhile).
QCoro::Task<> unlockWith(QPointer<LockScreenView> view, QCoro::Task<bool> attempt,
                         std::function<void()> done) {
    co_await std::move(attempt);
    if (view) done();
}

}  // namespace

LockScreenView::LockScreenView(AppStore& store, QWidget* parent)
    : QWidget(parent),
      store_(store),
      title_(new QLabel(QStringLiteral("Kestrova заблокирован"), this)),
      hint_(new QLabel(QStringLiteral("Введите PIN для доступа к кодам."), this)),
      pin_(new QLineEdit(this)),
      unlock_(new QPushButton(QStringLiteral("Разблокировать"), this)),
      biometrics_(new QPushButton(QStringLiteral("Использовать отпечаток пальца"), this)) {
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
        show();
        raise();
    } else if (!wanted && !isHidden()) {
        hide();
    }
    refresh();
    if (wanted && store_.isLocked()) pin_->setFocus();
}

void LockScreenView::refresh() {
    const bool locked = store_.isLocked();
    for (QWidget* part : {static_cast<QWidget*>(title_), static_cast<QWidget*>(hint_),
                          static_cast<QWidget*>(pin_), static_cast<QWidget*>(unlock_)}) {
        part->setVisible(locked);
    }
    biometrics_->setVisible(locked && store_.biometricsEnabled());
    unlock_->setEnabled(pin_->text().size() >= 4 && !working_);
}

void LockScreenView::submit() {
    if (pin_->text().size() < 4 || working_) return;
    working_ = true;
    refresh();
    auto attempt = store_.unlock(pin_->text());
    unlockWith(this, std::move(attempt), [this] {
        working_ = false;
        refresh();
    });
}

void LockScreenView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), KestrovaTheme::background);
}

}  // namespace kestrova
