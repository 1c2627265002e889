#pragma once

#include <QProxyStyle>

namespace kestrova {

// Fusion with the few standard icons a window shows at once drawn in the theme's colours: the
// search field's clear button, the menu bar's overflow, the dialogs' close button and the message
// boxes' signs. The stock ones are image files, in another palette, and reading the first of them
// makes Qt load every image-format plugin to ask whether it handles the format: libraries the
// start does not otherwise need.
class KestrovaStyle : public QProxyStyle {
    Q_OBJECT

public:
    KestrovaStyle();

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

}  // namespace kestrova
