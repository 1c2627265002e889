#pragma once

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

class QDialog;
class QLabel;
class QObject;
class QPushButton;
class QToolButton;

namespace kestrova {

// The pieces the account dialogs share.

// A button of a dialog in one of the theme's styles ("primaryButton", "secondaryButton",
// "linkButton", "destructiveButton"); none is a default button, so Return in a password field
// sends nothing by itself.
QPushButton* dialogButton(const QString& name, const QString& text, const char* style);
// The large bold title of a dialog.
QLabel* dialogTitle(const QString& text);
// Wrapped body text; `secondary` dims it.
QLabel* dialogText(const QString& text, bool secondary = false);
// The dialog's close button (the "xmark" of the dialogs); it rejects `dialog`.
QToolButton* dialogCloseButton(QDialog* dialog);

// Awaits a store call and hands its answer to `then`, unless `view` went meanwhile (the dialog was
// closed while the service answered).
QCoro::Task<> whenAnswered(QPointer<QObject> view, QCoro::Task<bool> call,
                           std::function<void(bool)> then);

}  // namespace kestrova
