#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace kestrova::FileDialogs {

// The desktop's file dialogs for plain-text files, window-modal over `parent`. Each answers the
// chosen file's path, or none when the file dialog was cancelled (or taken down by the lock
// screen).

// The save dialog, proposing `suggestedName`. It asks before replacing a file that exists.
QCoro::Task<std::optional<QString>> chooseSaveFile(QWidget* parent, QString title,
                                                   QString suggestedName);
// The open dialog, for an existing file.
QCoro::Task<std::optional<QString>> chooseOpenFile(QWidget* parent, QString title);

}  // namespace kestrova::FileDialogs
