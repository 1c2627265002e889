#pragma once

#include <QDateTime>
#include <QString>

#include "core/otp/OTPAccount.h"

namespace kestrova::CodeText {

// What a row shows for the account's code at `time`: the digits split at half their length
// (rounded down) by one no-break space, or "Ошибка" when the code cannot be generated.
QString display(const OTPAccount& account, const QDateTime& time);

// The text a copy puts on the clipboard: the shown text without any white space.
QString forCopy(const QString& displayed);

}  // namespace kestrova::CodeText
