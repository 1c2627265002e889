#pragma once

#include <QString>

// The letters that carry e-mail codes, in Russian. The code stands alone on its own line.
namespace kestrova::server::AccountMail {

struct Letter {
    QString subject;
    QString text;
};

// `purpose` is one of CodePurpose; `lifetimeMinutes` is how long the code lives.
Letter codeLetter(const QString& purpose, const QString& code, qint64 lifetimeMinutes);

}  // namespace kestrova::server::AccountMail
