/*
 * A fixed-size widget that lets clicks through and paints a guide's logo with BrandLogo::paint.
 * The logo is looked up by brand key when the catalogue resolves it, and by service name
 * otherwise; the service name is also passed as the fallback.
 */
#include "GuideIcon.h"

#include <QPainter>

#include "core/catalog/BrandCatalog.h"
#include "ui/brand/BrandLogo.h"

namespace kestrova {

GuideIcon::GuideIcon(SetupGuide guide, int size, QWidget* parent)
    : QWidget(parent), guide_(std::move(guide)), size_(size) {
    setFixedSize(size_, size_);
    // Mouse events go to the widget beneath, so the icon never takes a click.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString GuideIcon::lookupName(const SetupGuide& guide) {
    return BrandCatalog::resolve(guide.brandKey) ? guide.brandKey : guide.serviceName;
}

QSize GuideIcon::sizeHint() const {
    return {size_, size_};
}

void GuideIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    BrandLogo::paint(painter, QRectF(rect()), lookupName(guide_), guide_.serviceName);
}

}  // namespace kestrova
