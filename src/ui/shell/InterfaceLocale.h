#pragma once

#include <QLocale>

class QFileDialog;

namespace kestrova::InterfaceLocale {

// The interface speaks Russian, whatever language the system is set to: dates, numbers and
// sizes are written the Russian way too, so a sentence never mixes the two.

// Russian, as written in Russia.
QLocale locale();

// Makes locale() the default of every QLocale() the program builds. Called at the start, before
// any window.
void apply();

// Qt's own file dialog writes the dates and sizes of its file list in the system's language
// whatever the default: these go through the default locale instead. A desktop's native dialog,
// when one is used, speaks the desktop's language throughout and is left as it is.
void localize(QFileDialog* dialog);

}  // namespace kestrova::InterfaceLocale
