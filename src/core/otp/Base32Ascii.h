#pragma once

// The ASCII fast path of Base32 decoding, shared by the codec and the code generator.

#include <QStringView>
#include <QVarLengthArray>

namespace kestrova::Base32::detail {

using KeyBuffer = QVarLengthArray<unsigned char, 128>;

// Decodes `text` into `out` when it is plain ASCII made only of alphabet letters (either case),
// white space, "-" and "=", with at least one letter. Returns false, with `out` unspecified,
// for anything else; the caller then takes the full Unicode path, which also reports errors.
bool decodeAscii(QStringView text, KeyBuffer& out);

}  // namespace kestrova::Base32::detail
