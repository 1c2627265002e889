#pragma once

// The ASCII fast path of Base32 decoding, for the code generator.

#include <QStringView>

#include "crypto/PaddedKey.h"

namespace kestrova::Base32::detail {

// Decodes `text` into `out` when it is plain ASCII made only of alphabet letters (either case),
// white space, "-" and "=", with at least one letter, and the key fits the padded key. Returns
// false, with `out` unspecified (it may hold part of the key: wipe it), for anything else; the
// caller then takes the full Unicode path, which also reports errors.
bool decodeAscii(QStringView text, crypto::PaddedKey& out);

// The same for text made only of alphabet letters, 16 to 192 of them, sixteen at a time in SSSE3
// registers; each 16-byte piece of the key is written with one store. Returns false for any
// other text, or where the CPU lacks SSSE3.
bool decodeAsciiLettersSimd(QStringView text, crypto::PaddedKey& out);

}  // namespace kestrova::Base32::detail
