#pragma once

#include <QString>
#include <QWidget>

namespace kestrova {

// The issuer's picture in the editor: for now the first letter of the name on an accent tile.
// setName is the one entry point, so the brand catalogue's logo can take this place unchanged.
class IssuerLogo : public QWidget {
    Q_OBJECT

public:
    explicit IssuerLogo(int size, QWidget* parent = nullptr);

    // The name shown for the account (issuer, or the label without one).
    void setName(const QString& name);
    QString letter() const { return letter_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString letter_;
};

}  // namespace kestrova
