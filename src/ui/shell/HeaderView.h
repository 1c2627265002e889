#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace kestrova {

class AppStore;

// The row above the list: the search field, the sync button and the add button.
class HeaderView : public QWidget {
    Q_OBJECT

public:
    explicit HeaderView(AppStore& store, QWidget* parent = nullptr);

private:
    void refreshSync();

    AppStore& store_;
    QLineEdit* search_;
    QPushButton* sync_;
};

}  // namespace kestrova
