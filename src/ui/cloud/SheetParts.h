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

// The pieces the account sheets share.

// A button of a sheet in one of the theme's styles ("primaryButton", "secondaryButton",
// "linkButton", "destructiveButton"); none is a default button, so Return in a password field
// sends nothing by itself.
QPushButton* sheetButton(const QString& name, const QString& text, const char* style);
// The large bold title of a sheet.
QLabel* sheetTitle(const QString& text);
// Wrapped body text; `secondary` dims it.
QLabel* sheetText(const QString& text, bool secondary = false);
// The sheet's close button (the "xmark" of the sheets); it rejects `sheet`.
QToolButton* sheetCloseButton(QDialog* sheet);

// Awaits a store call and hands its answer to `then`, unless `view` went meanwhile (the sheet was
// closed while the service answered).
QCoro::Task<> whenAnswered(QPointer<QObject> view, QCoro::Task<bool> call,
                           std::function<void(bool)> then);

}  // namespace kestrova
