#pragma once

#include <QWidget>

namespace kestrova {

// The product's mark: a rounded accent square holding a stylised dial. Drawn, not loaded, so it
// stays sharp at every size.
class KestrovaMark : public QWidget {
    Q_OBJECT

public:
    explicit KestrovaMark(int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kestrova
