#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

#include "core/catalog/SetupGuide.h"

namespace kestrova::server {

// The setup guides the public "guides" listing publishes: the operator's file, or the built-in
// Russian set. Loaded once at start-up; the listing's body is encoded once, too.
class GuideCatalog {
public:
    // The built-in set, shipped with the service (and installed as an example to copy).
    static const QString builtInFile;

    // Reads `file` ({"guides": […]} in the shared coding), or the built-in set when `file` is
    // empty. Throws GuideFileError naming the file when it cannot be read, does not decode, or
    // lists two guides with one id or a guide whose "sourceUrl" is not an absolute URL.
    static GuideCatalog load(const QString& file);

    const std::vector<SetupGuide>& guides() const { return guides_; }
    // The body of the listing: {"guides": […]}.
    const QByteArray& listing() const { return listing_; }

private:
    explicit GuideCatalog(std::vector<SetupGuide> guides);

    std::vector<SetupGuide> guides_;
    QByteArray listing_;
};

}  // namespace kestrova::server
