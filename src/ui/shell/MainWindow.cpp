#include "MainWindow.h"

namespace kestrova {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Kestrova"));
    setMinimumSize(760, 520);
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("contentView"));
    setCentralWidget(content);
}

}  // namespace kestrova
