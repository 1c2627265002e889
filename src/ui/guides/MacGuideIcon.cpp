/*
 * Paints a guide's brand logo in a fixed square, found by brand key when the catalog resolves that
 * key and by service name otherwise.
 */
#include "MacGuideIcon.h"

#include <QPainter>

#include "brand/MacBrandLogo.h"
#include "catalog/BrandCatalog.h"

namespace kestrova {

MacGuideIcon::MacGuideIcon(SetupGuide guide, int size, QWidget* parent)
    : QWidget(parent), guide_(std::move(guide)), size_(size) {
    setFixedSize(size_, size_);
    // Clicks pass through the icon to the row button beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString MacGuideIcon::lookupName(const SetupGuide& guide) {
    return BrandCatalog::resolve(guide.brandKey) ? guide.brandKey : guide.serviceName;
}

QSize MacGuideIcon::sizeHint() const {
    return {size_, size_};
}

void MacGuideIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    MacBrandLogo::paint(painter, QRectF(rect()), lookupName(guide_), guide_.serviceName);
}

}  // namespace kestrova
