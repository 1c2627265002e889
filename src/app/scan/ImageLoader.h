#pragma once

#include <QImage>
#include <QString>

namespace kestrova {

// Pictures brought to a size the QR reader handles: a large one is scaled down, so a photo or a
// screenshot of several screens never sits in memory at its full size.
namespace ImageLoader {

// Longest side, in pixels, of a picture handed to the QR reader. Large enough for a code that
// covers a small part of a screenshot of two 4K screens.
inline constexpr int maximumSide = 4096;
// Pictures whose full size exceeds this many pixels are refused before any decoding.
inline constexpr qint64 maximumPixels = qint64(1) << 28;

// Reads the image file at `path`, scaled down by the decoder itself when larger than
// maximumSide. Throws FileError (missing or unreadable file) or ImageReadError.
QImage load(const QString& path);

// A picture already in memory (pasted, dropped, grabbed), scaled down when larger.
QImage fit(const QImage& image);

}  // namespace ImageLoader

}  // namespace kestrova
