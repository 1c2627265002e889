/*
 * Builds the widgets the account dialogs share, each marked by an object name or a dynamic
 * property that the style sheet can select, and a coroutine helper that delivers a store call's
 * answer only while its dialog still exists.
 */
#include "DialogParts.h"

#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace kestrova {

QPushButton* dialogButton(const QString& name, const QString& text, const char* style) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    // The style name becomes a dynamic property set to true, which is what a style sheet's
    // property selector matches.
    button->setProperty(style, true);
    button->setAutoDefault(false);
    if (qstrcmp(style, "linkButton") == 0) {
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
    }
    return button;
}

QLabel* dialogTitle(const QString& text) {
    auto* title = new QLabel(text);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setProperty("screenTitle", true);
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignHCenter);
    return title;
}

QLabel* dialogText(const QString& text, bool secondary) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    if (secondary) label->setProperty("secondary", true);
    return label;
}

QToolButton* dialogCloseButton(QDialog* dialog) {
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoRaise(true);
    // The theme's own cross: the desktop's icon theme may have none, and Fusion's stand-in is a
    // title bar's boxed button.
    close->setIcon(dialog->style()->standardIcon(QStyle::SP_DialogCloseButton));
    close->setIconSize(QSize(16, 16));
    close->setToolTip(QStringLiteral("Закрыть"));
    close->setAccessibleName(QStringLiteral("Закрыть"));
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    return close;
}

QCoro::Task<> whenAnswered(QPointer<QObject> view, QCoro::Task<bool> call,
                           std::function<void(bool)> then) {
    const bool succeeded = co_await std::move(call);
    // The QPointer is null once the dialog is destroyed, and the callbacks given here capture a
    // raw this, so this check keeps them from running on a deleted dialog.
    if (view) then(succeeded);
}

}  // namespace kestrova
