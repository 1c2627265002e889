#pragma once

// The ASCII fast path of Base32 decoding, for the code generator.

#include <QStringView>

#include <cstddef>
#include <optional>
#include <span>

namespace kestrova::Base32::detail {

// Decodes `text` into `out` when it is plain ASCII made only of alphabet letters (either case),
// white space, "-" and "=", with at least one letter, and the key fits in `out`; returns the key's
// length. Returns nothing for anything else, with `out` possibly holding part of the key (wipe
// it); the caller then takes the full Unicode path, which also reports errors. Bytes of `out`
// past the key may be overwritten with zeros. Never allocates.
std::optional<std::size_t> decodeAscii(QStringView text, std::span<unsigned char> out);

}  // namespace kestrova::Base32::detail
