#include "InputRules.h"

#include <QChar>
#include <QList>
#include <QTextBoundaryFinder>

#include "app/Plural.h"

namespace kestrova {

int graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

QString passwordLengthRule() {
    return QStringLiteral("минимум %1 %2")
        .arg(minimumPasswordLength)
        .arg(Plural::form(minimumPasswordLength, QStringLiteral("символ"),
                          QStringLiteral("символа"), QStringLiteral("символов")));
}

QString keepNumerals(const QString& text, int limit) {
    // By code point, so a numeral outside the basic plane is kept whole; combining marks are not
    // numerals, so every kept code point is a character of its own.
    QString kept;
    int count = 0;
    for (const char32_t point : text.toUcs4()) {
        if (count == limit) break;
        if (!QChar::isNumber(point)) continue;
        kept.append(QString::fromUcs4(&point, 1));
        ++count;
    }
    return kept;
}

}  // namespace kestrova
