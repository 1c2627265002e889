#pragma once

#include <QPushButton>

#include "core/catalog/SetupGuide.h"

namespace kestrova {

// One row of the guide list: a plain button holding the guide's icon, title and summary. A
// push button sizes itself by its own text and icon; this one takes its size from the layout
// inside, so a summary that wraps over several lines gets the height it needs.
class GuideRow : public QPushButton {
    Q_OBJECT

public:
    explicit GuideRow(const SetupGuide& guide, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
};

}  // namespace kestrova
