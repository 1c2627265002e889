#pragma once

#include <QColor>

class QApplication;

namespace kestrova {

// The application's own dark theme: a fixed palette and one style sheet for every window.
namespace KestrovaTheme {
inline const QColor background{0x14, 0x16, 0x1C};
inline const QColor surface{0x1E, 0x21, 0x2A};
inline const QColor text{0xE8, 0xEA, 0xF0};
inline const QColor secondaryText{0x9A, 0xA0, 0xB0};
inline const QColor accent{0x4F, 0x8C, 0xFF};
inline const QColor warning{0xF5, 0xA5, 0x24};
inline const QColor destructive{0xE5, 0x48, 0x4D};

void apply(QApplication& application);
}  // namespace KestrovaTheme

}  // namespace kestrova
