/*
 * Loads the setup guides from an operator's JSON file or the built-in Qt resource, rejects
 * duplicate ids and non-absolute source URLs, and encodes the listing body once. Every failure,
 * from opening, decoding or checking, becomes one GuideFileError naming the file.
 */
#include "GuideCatalog.h"

#include <QFile>
#include <QSet>
#include <QUrl>

#include "core/api/VaultBodiesJson.h"
#include "core/json/DecodingError.h"
#include "vault/GuideFileError.h"

namespace kestrova::server {

const QString GuideCatalog::builtInFile = QStringLiteral(":/kestrova-sync/guides.json");

namespace {

[[noreturn]] void refuse(const QString& file, const QString& reason) {
    throw GuideFileError(
        QStringLiteral("the setup guides in %1 cannot be used: %2").arg(file, reason));
}

void check(const QString& file, const std::vector<SetupGuide>& guides) {
    QSet<QString> ids;
    for (const SetupGuide& guide : guides) {
        if (ids.contains(guide.id))
            refuse(file, QStringLiteral("two guides have the id ") + guide.id);
        ids.insert(guide.id);
        // A URL without a scheme, such as "example.org/guide", is relative and refused; StrictMode
        // makes malformed text invalid instead of silently corrected.
        const QUrl source(guide.sourceUrl, QUrl::StrictMode);
        if (!source.isValid() || source.isRelative()) {
            refuse(
                file,
                QStringLiteral("the sourceUrl of guide %1 is not an absolute URL").arg(guide.id));
        }
    }
}

}  // namespace

GuideCatalog GuideCatalog::load(const QString& file) {
    const QString path = file.isEmpty() ? builtInFile : file;
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) refuse(path, input.errorString());
    try {
        GuidesResponse listing = json::decode<GuidesResponse>(input.readAll());
        check(path, listing.guides);
        return GuideCatalog(std::move(listing.guides));
    } catch (const DecodingError& error) {
        refuse(path, error.detail());
    }
}

// listing_ is declared after guides_, so guides_ already holds the vector here; the parameter
// `guides` has been moved from.
GuideCatalog::GuideCatalog(std::vector<SetupGuide> guides)
    : guides_(std::move(guides)), listing_(json::encode(GuidesResponse{guides_})) {}

}  // namespace kestrova::server
