#pragma once

#include <QString>

namespace kestrova {

// The shortest password the sign-in, registration and password dialogs accept, in characters.
inline constexpr int minimumPasswordLength = 8;

// The length rules of the sign-in and password dialogs count what the user sees as one character
// (an extended grapheme cluster): an accented letter typed as two code points, or an emoji, is
// one character of a password, as the user counted it.
int graphemeCount(const QString& text);

// The rule a new password is told where it is typed: "минимум 8 символов".
QString passwordLengthRule();

// What the e-mail code field keeps of an edit: its numerals, in order, at most `limit` of them.
QString keepNumerals(const QString& text, int limit);

}  // namespace kestrova
