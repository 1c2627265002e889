#pragma once

#include <QString>

namespace kestrova {

// One known brand: its identifier (lower-case ASCII letters and digits) and the name of its
// logo resource, always "brand_" followed by the key.
struct BrandAsset {
    QString key;
    QString resourceName;

    bool operator==(const BrandAsset&) const = default;
};

}  // namespace kestrova
