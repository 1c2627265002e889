#pragma once

#include <QWidget>

#include "core/catalog/SetupGuide.h"

namespace kestrova {

// A guide's icon: the logo of the brand its brand key names, or else of its service name;
// without either, the service name's first letter.
class GuideIcon : public QWidget {
    Q_OBJECT

public:
    GuideIcon(SetupGuide guide, int size, QWidget* parent = nullptr);

    // The name the logo is looked up by: the brand key when the catalogue knows it, otherwise
    // the service name.
    static QString lookupName(const SetupGuide& guide);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SetupGuide guide_;
    int size_;
};

}  // namespace kestrova
