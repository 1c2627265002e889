#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace kestrova {

// A brand's logo for a service name, or the fallback's first letter when the catalogue knows no
// brand for the name or has no picture for it. The widget form serves the views; the static
// paint() serves delegates that paint many rows without a widget each.
class BrandLogo : public QWidget {
    Q_OBJECT

public:
    // The resource folder of the logos: one "<key>.png" per brand that has artwork.
    static const QString defaultFolder;

    BrandLogo(QString name, QString fallback, int size, QWidget* parent = nullptr);

    void setBrand(QString name, QString fallback);
    QString name() const { return name_; }
    QString fallback() const { return fallback_; }

    QSize sizeHint() const override;

    // The logo of the brand that name resolves to, loaded from folder once and then kept; a
    // null pixmap when there is no brand, no file or no loadable image.
    static QPixmap image(const std::optional<QString>& name, const QString& folder = defaultFolder);
    // The fallback's first character in upper case; empty for an empty fallback.
    static QString fallbackLetter(const QString& fallback);
    // Paints the logo (inset by 4 on every side) or the letter tile into box.
    static void paint(QPainter& painter, const QRectF& box, const std::optional<QString>& name,
                      const QString& fallback, const QString& folder = defaultFolder);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    QString fallback_;
    int size_;
};

}  // namespace kestrova
