#pragma once

#include <QString>

#include <optional>

#include "core/catalog/BrandAsset.h"

namespace kestrova {

// Maps a free-text service name (an issuer, a label, a guide's brand key or service name) to a
// known brand, so that views can show its logo instead of a letter. Names are compared after
// normalisation (NFKC, lower case, ".", "_" and "-" as spaces, the words "totp", "2fa" and "otp"
// dropped); the lookup is exact on that form. The table is built once, on first use, from any
// thread.
namespace BrandCatalog {

// The brand registered under the normalised name; nothing for an absent name, a name that
// normalises to nothing, or an unknown one.
std::optional<BrandAsset> resolve(const std::optional<QString>& name);

}  // namespace BrandCatalog

}  // namespace kestrova
