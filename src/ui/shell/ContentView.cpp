#include "ContentView.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

#include "app/AppStore.h"
#include "ui/accounts/AccountListView.h"
#include "ui/cloud/LoginView.h"
#include "ui/conflict/ConflictResolutionView.h"
#include "ui/editor/AccountEditor.h"
#include "ui/guides/GuidesView.h"
#include "ui/lock/FingerprintPrompt.h"
#include "ui/lock/LockScreenView.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/shell/EmptyVaultView.h"
#include "ui/shell/HeaderView.h"
#include "ui/shell/SidebarView.h"
#include "ui/theme/KestrovaTheme.h"

namespace kestrova {
namespace {

QFrame* separator(QFrame::Shape shape) {
    auto* line = new QFrame;
    line->setFrameShape(shape);
    line->setProperty("separator", true);
    line->setFixedSize(shape == QFrame::VLine ? QSize(1, QWIDGETSIZE_MAX)
                                              : QSize(QWIDGETSIZE_MAX, 1));
    return line;
}

}  // namespace

ContentView::ContentView(AppStore& store, QWidget* parent)
    : QWidget(parent), store_(store), sidebar_(new SidebarView(store)), main_(new QStackedWidget) {
    setObjectName(QStringLiteral("contentView"));
    // paintEvent covers every pixel: the window's own background is not filled beneath it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(sidebar_);
    row->addWidget(separator(QFrame::VLine));
    row->addWidget(main_, 1);

    main_->addWidget(buildAccountsPage());

    lockScreen_ = new LockScreenView(store_, this);
    fingerprintPrompt_ = new FingerprintPrompt(store_, this);

    connect(&store_, &AppStore::mainSectionChanged, this, &ContentView::showSection);
    // The list's model has already taken the store's visible accounts: its row count decides,
    // without filtering the accounts a second time.
    connect(list_->model(), &QAbstractItemModel::modelReset, this, &ContentView::showListOrEmpty);
    connect(&store_, &AppStore::hasReadVaultChanged, this, &ContentView::showListOrEmpty);
    connect(&store_, &AppStore::errorMessageChanged, this, &ContentView::showError);
    connect(&store_, &AppStore::presentAddChanged, this, &ContentView::presentAddChanged);
    connect(&store_, &AppStore::presentSettingsChanged, this, &ContentView::presentSettingsChanged);
    connect(&store_, &AppStore::presentLoginChanged, this, &ContentView::presentLoginChanged);
    connect(list_, &AccountListView::editRequested, this,
            [this](const OTPAccount& account) { openEditor(account); });
    connect(list_, &AccountListView::conflictRequested, this,
            [this](const OTPAccount& account) { openConflict(account); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            &ContentView::applicationStateChanged);
    connect(&store_, &AppStore::isLockedChanged, this, &ContentView::followCover);
    connect(&store_, &AppStore::privacyCoveredChanged, this, &ContentView::followCover);
    followCover();
    showSection();
    showListOrEmpty();
    showError();
}

QWidget* ContentView::buildAccountsPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("accountsPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new HeaderView(store_));
    column->addWidget(separator(QFrame::HLine));
    listOrEmpty_ = new QStackedWidget;
    listOrEmpty_->addWidget(new EmptyVaultView(store_));
    list_ = new AccountListView(store_);
    listOrEmpty_->addWidget(list_);
    column->addWidget(listOrEmpty_, 1);
    return page;
}

void ContentView::showSection() {
    if (store_.mainSection() != MainSection::guides) {
        main_->setCurrentIndex(0);
        return;
    }
    // Built the first time it is chosen rather than with the window: most starts never open it.
    if (!guides_) {
        guides_ = new GuidesView(store_);
        main_->addWidget(guides_);
    }
    main_->setCurrentWidget(guides_);
}

void ContentView::showListOrEmpty() {
    // While the vault is being read the list stays, empty: a start with codes must not flash
    // "no codes yet" at its user.
    const bool empty = store_.hasReadVault() && list_->model()->rowCount() == 0;
    listOrEmpty_->setCurrentIndex(empty ? 0 : 1);
}

void ContentView::showError() {
    const std::optional<QString>& message = store_.errorMessage();
    if (!message) {
        if (alert_) alert_->close();
        return;
    }
    // One that is closing (deleted later) is let go; the new message gets an alert of its own.
    if (alert_ && !alert_->isVisible()) alert_ = nullptr;
    if (alert_ && alert_->isVisible()) {
        // A later failure replaces the text of the alert already up: the last one wins.
        alert_->setText(*message);
        return;
    }
    alert_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("Kestrova"), *message,
                             QMessageBox::NoButton, this);
    alert_->setObjectName(QStringLiteral("errorAlert"));
    alert_->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* ok = alert_->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("errorOkButton"));
    alert_->setEscapeButton(ok);
    // However it is dismissed, the message goes with it so the next failure shows again.
    connect(alert_, &QDialog::finished, this, [this] { store_.setErrorMessage(std::nullopt); });
    alert_->open();
}

AccountEditor* ContentView::accountEditor() const {
    return editor_;
}

void ContentView::presentAddChanged() {
    // The dialog follows the flag both ways: set, it opens empty; cleared, an add dialog closes.
    if (store_.presentAdd()) {
        if (editor_) {
            // Another dialog is up: the request is dropped rather than left pending.
            if (!editorForAdd_) store_.setPresentAdd(false);
            return;
        }
        openEditor(std::nullopt);
    } else if (editor_ && editorForAdd_) {
        editor_->reject();
    }
}

void ContentView::openEditor(std::optional<OTPAccount> account) {
    if (editor_) return;
    const bool adding = !account.has_value();
    editor_ = new AccountEditor(store_, std::move(account), this);
    editorForAdd_ = adding;
    editor_->setAttribute(Qt::WA_DeleteOnClose);
    connect(editor_, &QDialog::finished, this, [this, adding] {
        // Gone for this window at once, though deleted only later: a new request opens anew.
        editor_ = nullptr;
        if (adding) store_.setPresentAdd(false);
    });
    editor_->open();
}

SettingsDialog* ContentView::settingsDialog() const {
    return settings_;
}

void ContentView::presentSettingsChanged() {
    // The dialog follows the flag both ways; the tab follows settingsSection by itself.
    if (!store_.presentSettings()) {
        if (settings_) settings_->reject();
        return;
    }
    if (settings_) return;
    settings_ = new SettingsDialog(store_, SettingsDialog::Kind::dialog, this);
    settings_->setAttribute(Qt::WA_DeleteOnClose);
    connect(settings_, &QDialog::finished, this, [this] {
        settings_ = nullptr;
        store_.setPresentSettings(false);
    });
    settings_->open();
}

ConflictResolutionView* ContentView::conflictDialog() const {
    return conflict_;
}

void ContentView::openConflict(OTPAccount account) {
    if (conflict_) return;
    conflict_ = new ConflictResolutionView(store_, std::move(account), this);
    conflict_->setAttribute(Qt::WA_DeleteOnClose);
    // Gone for this window at once, though deleted only later: the next mark opens anew.
    connect(conflict_, &QDialog::finished, this, [this] { conflict_ = nullptr; });
    conflict_->open();
}

LoginView* ContentView::loginView() const {
    return login_;
}

void ContentView::presentLoginChanged() {
    // The dialog follows the flag both ways, as the add dialog does.
    if (!store_.presentLogin()) {
        if (login_) login_->reject();
        return;
    }
    if (login_) return;
    login_ = new LoginView(store_, this);
    login_->setAttribute(Qt::WA_DeleteOnClose);
    connect(login_, &QDialog::finished, this, [this] {
        login_ = nullptr;
        store_.setPresentLogin(false);
    });
    login_->open();
}

void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window exists once it is shown; its minimising and hiding are followed from then on.
    QWindow* shown = window()->windowHandle();
    if (shown && shown != watchedWindow_) {
        if (watchedWindow_) disconnect(watchedWindow_, nullptr, this, nullptr);
        watchedWindow_ = shown;
        connect(shown, &QWindow::visibilityChanged, this, &ContentView::windowVisibilityChanged);
    }
    // The store starts once however often the window is shown again.
    if (!event->spontaneous()) store_.bootstrap();
}

void ContentView::applicationStateChanged(Qt::ApplicationState state) {
    // Qt derives the state from the focus window of the whole application, so a dialog of this
    // window taking the focus leaves it active, while another program taking it makes it
    // inactive: the codes are covered, but the lock waits for the window to be put away.
    switch (state) {
        case Qt::ApplicationActive:
            store_.applicationBecameActive();
            break;
        case Qt::ApplicationInactive:
            store_.applicationBecameInactive();
            break;
        case Qt::ApplicationHidden:
        case Qt::ApplicationSuspended:
            store_.applicationBecameHidden();
            break;
    }
}

void ContentView::windowVisibilityChanged(QWindow::Visibility visibility) {
    if (visibility == QWindow::Minimized || visibility == QWindow::Hidden) {
        store_.applicationBecameHidden();
    }
}

void ContentView::followCover() {
    // The overlay stops the mouse; disabled, what lies beneath also leaves the Tab chain and its
    // shortcuts stop, so no key reaches a code behind the lock.
    const bool covered = store_.isLocked() || store_.privacyCovered();
    sidebar_->setEnabled(!covered);
    main_->setEnabled(!covered);
    // Dialogs sit above the overlay, so they go while the lock is up: a dialog the user was filling
    // in ("dialog" = "kept") is hidden and comes back as it was; a camera or a chooser
    // ("transient") closes, which also lets the camera go. The privacy cover alone leaves them:
    // the editor hides its key itself, and the focus moving between the application's own
    // windows must not shuffle them.
    if (store_.isLocked()) {
        for (QDialog* dialog : window()->findChildren<QDialog*>()) {
            const QString kind = dialog->property("dialog").toString();
            if (kind.isEmpty() || !dialog->isVisible()) continue;
            if (kind == QLatin1String("transient")) {
                dialog->reject();
            } else {
                dialog->hide();
                hiddenDialogs_.push_back(dialog);
            }
        }
        return;
    }
    for (const QPointer<QDialog>& dialog : std::exchange(hiddenDialogs_, {})) {
        if (dialog) dialog->show();
    }
}

void ContentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    lockScreen_->setGeometry(rect());
}

void ContentView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), KestrovaTheme::background);
    // A soft glow from the top trailing corner, behind the main area. It is transparent beyond
    // its radius, so only the square around its quarter circle is filled: a gradient costs per
    // pixel, and the list repaints over it every second.
    constexpr qreal radius = 520;
    const QPointF corner(width(), 0);
    QRadialGradient glow(corner, radius, corner);
    QColor tint = KestrovaTheme::accent;
    tint.setAlphaF(0.09f);
    glow.setColorAt(10.0 / radius, tint);
    glow.setColorAt(1, Qt::transparent);
    painter.fillRect(QRectF(corner.x() - radius, 0, radius, radius), glow);
}

}  // namespace kestrova
