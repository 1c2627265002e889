#pragma once

#include <QString>

namespace kestrova {

class QRDecoder;

// Loading the QR module. Call from the main thread: the module's entry object lives on the thread
// that loads it. The decoder it returns may then be used on any thread.
namespace QRDecoderModule {

// The decoder of the module in its place relative to the executable's folder (the same in the
// build tree and in an installed one), loaded at the first call and kept for the life of the
// process. Throws QRDecoderMissingError when it is missing or does not load.
const QRDecoder& decoder();

// The decoder of the module at `path`. Throws QRDecoderMissingError when there is none there;
// the reason is logged.
const QRDecoder& load(const QString& path);

}  // namespace QRDecoderModule

}  // namespace kestrova
