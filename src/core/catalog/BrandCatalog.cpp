/*
 * Resolves a free-text name to a brand by exact lookup of its normalised form in a hash built once
 * from BrandTable. buildAliases goes brand by brand in table order and registers the display name,
 * the key and each further name. When two names normalise alike, the first one registered keeps
 * the entry. resolve normalises its input the same way, so a query matches whenever it and some
 * registered name share the normal form.
 */
#include "BrandCatalog.h"

#include <QHash>
#include <QStringList>

#include "core/catalog/BrandTable.h"

namespace kestrova::BrandCatalog {
namespace {

bool isSeparator(QChar c) {
    return c.isSpace() || c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('-');
}

bool isNoiseWord(QStringView word) {
    // Compared as whole words only: "Google 2FA" loses "2fa", but "2fauth" stays.
    return word == u"totp" || word == u"2fa" || word == u"otp";
}

// NFKC, lower case, ".", "_" and "-" read as spaces, split into words, the noise words dropped,
// the rest joined by single spaces.
QString normalize(const QString& name) {
    const QString folded = name.normalized(QString::NormalizationForm_KC).toLower();
    QString result;
    result.reserve(folded.size());
    qsizetype start = 0;
    const auto takeWord = [&](qsizetype end) {
        const QStringView word = QStringView(folded).mid(start, end - start);
        // Adjacent separators leave empty words, which are skipped here, so "My--Bank_TOTP"
        // normalises to "my bank".
        if (word.isEmpty() || isNoiseWord(word)) return;
        if (!result.isEmpty()) result += QLatin1Char(' ');
        result += word;
    };
    for (qsizetype i = 0; i < folded.size(); ++i) {
        if (isSeparator(folded[i])) {
            takeWord(i);
            start = i + 1;
        }
    }
    takeWord(folded.size());
    return result;
}

QHash<QString, BrandAsset> buildAliases() {
    QHash<QString, QStringList> further;
    for (const BrandTable::FurtherName& entry : BrandTable::furtherNames()) {
        further[QString::fromLatin1(entry.key)].append(QString::fromUtf8(entry.name));
    }
    QHash<QString, BrandAsset> aliases;
    // A capacity hint only; the table grows past it if needed.
    aliases.reserve(2048);
    const auto add = [&aliases](const QString& name, const BrandAsset& asset) {
        const QString key = normalize(name);
        // A name that normalises to nothing is not registered, and an existing key is never
        // replaced.
        if (!key.isEmpty() && !aliases.contains(key)) aliases.insert(key, asset);
    };
    for (const BrandTable::Brand& brand : BrandTable::brands()) {
        const QString key = QString::fromLatin1(brand.key);
        const BrandAsset asset{key, QStringLiteral("brand_") + key};
        add(QString::fromUtf8(brand.displayName), asset);
        add(key, asset);
        for (const QString& name : further.value(key)) add(name, asset);
    }
    return aliases;
}

// Built on first use; a function-local static makes that one-time and safe from any thread.
const QHash<QString, BrandAsset>& aliases() {
    static const QHash<QString, BrandAsset> table = buildAliases();
    return table;
}

}  // namespace

std::optional<BrandAsset> resolve(const std::optional<QString>& name) {
    const QString normalized = normalize(name.value_or(QString()));
    if (normalized.isEmpty()) return std::nullopt;
    const auto& table = aliases();
    const auto found = table.constFind(normalized);
    if (found == table.cend()) return std::nullopt;
    return *found;
}

}  // namespace kestrova::BrandCatalog
