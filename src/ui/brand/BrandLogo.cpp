#include "BrandLogo.h"

#include <QDir>
#include <QHash>
#include <QImageReader>
#include <QPainter>

#include <utility>

#include "core/catalog/BrandCatalog.h"

// The logos live in the static kestrova_ui library, whose registration the linker drops unless
// something refers to it; Q_INIT_RESOURCE must run outside any namespace.
static void registerBrandIcons() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(brandicons);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace kestrova {
namespace {

constexpr qreal imageInset = 4;
constexpr int letterPixelSize = 19;

// A stable colour per name, so an account keeps its letter tile's colour between starts.
QColor letterColour(const QString& name) {
    static const QColor palette[] = {{0x4F, 0x8C, 0xFF}, {0x8E, 0x6C, 0xFF}, {0x2E, 0xB8, 0x8A},
                                     {0xF0, 0x8A, 0x3C}, {0xE0, 0x5A, 0x8C}, {0x3C, 0xB4, 0xD8}};
    uint sum = 0;
    for (const QChar c : name) sum = sum * 31 + c.unicode();
    return palette[sum % std::size(palette)];
}

// Rows repaint every second: each logo is read from its file once per process and folder. A
// missing or broken file is remembered as a null pixmap, so it is not read again either.
QPixmap cachedImage(const QString& folder, const QString& key) {
    static QHash<QString, QPixmap> cache;
    const QString path = QDir(folder).filePath(key + QStringLiteral(".png"));
    const auto found = cache.constFind(path);
    if (found != cache.cend()) return *found;
    QPixmap pixmap;
    QImageReader reader(path);
    const QImage picture = reader.read();
    if (!picture.isNull()) pixmap = QPixmap::fromImage(picture);
    cache.insert(path, pixmap);
    return pixmap;
}

}  // namespace

const QString BrandLogo::defaultFolder = QStringLiteral(":/BrandIcons");

BrandLogo::BrandLogo(QString name, QString fallback, int size, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), fallback_(std::move(fallback)), size_(size) {
    setFixedSize(size_, size_);
}

void BrandLogo::setBrand(QString name, QString fallback) {
    if (name == name_ && fallback == fallback_) return;
    name_ = std::move(name);
    fallback_ = std::move(fallback);
    update();
}

QSize BrandLogo::sizeHint() const {
    return {size_, size_};
}

QPixmap BrandLogo::image(const std::optional<QString>& name, const QString& folder) {
    const std::optional<BrandAsset> brand = BrandCatalog::resolve(name);
    if (!brand) return {};
    if (folder.startsWith(QLatin1Char(':'))) registerBrandIcons();
    return cachedImage(folder, brand->key);
}

QString BrandLogo::fallbackLetter(const QString& fallback) {
    if (fallback.isEmpty()) return {};
    // A letter outside the basic plane is two UTF-16 units; keep them together.
    const qsizetype length = fallback.at(0).isHighSurrogate() && fallback.size() > 1 ? 2 : 1;
    return fallback.left(length).toUpper();
}

void BrandLogo::paint(QPainter& painter, const QRectF& box, const std::optional<QString>& name,
                      const QString& fallback, const QString& folder) {
    const QRectF inner = box.adjusted(imageInset, imageInset, -imageInset, -imageInset);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap logo = image(name, folder);
    if (!logo.isNull()) {
        const QSizeF fitted = QSizeF(logo.size()).scaled(inner.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), fitted);
        target.moveCenter(inner.center());
        painter.drawPixmap(target, logo, QRectF(logo.rect()));
    } else {
        const qreal radius = inner.width() * 7 / 32;
        painter.setPen(Qt::NoPen);
        painter.setBrush(letterColour(fallback));
        painter.drawRoundedRect(inner, radius, radius);
        QFont font = painter.font();
        font.setPixelSize(letterPixelSize);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(inner, Qt::AlignCenter, fallbackLetter(fallback));
    }
    painter.restore();
}

void BrandLogo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), name_, fallback_);
}

}  // namespace kestrova
