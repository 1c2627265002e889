#pragma once

#include <QMainWindow>

namespace kestrova {

// The one main window of the application; its content arrives with the account list.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace kestrova
