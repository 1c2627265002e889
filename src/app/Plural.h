#pragma once

#include <QString>
#include <QtGlobal>

namespace kestrova::Plural {

// The Russian form of a noun after `count`: `one` for 1, 21, 101 …; `few` for 2–4, 22–24 …;
// `many` for 0, 5–20, 25–30 … (and 11–14, 111–114 …, which end in "teen" numbers).
QString form(qint64 count, const QString& one, const QString& few, const QString& many);

// The count with its noun: "1 код", "3 кода", "11 кодов".
QString codes(qint64 count);

}  // namespace kestrova::Plural
