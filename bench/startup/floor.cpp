// The floor of the start-up benchmark: the least a Qt Widgets program does to show the same
// number of rows in a window of the application's size: a list view over plain text rows, with
// Qt's default style, shown and ended at its first frame with rows.
#include <QApplication>
#include <QListView>
#include <QStringList>
#include <QStringListModel>

#include <cstdio>

#include "FirstFrame.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    bool valid = arguments.size() == 2;
    const int count = valid ? arguments.at(1).toInt(&valid) : 0;
    if (!valid || count < 1) {
        std::fprintf(stderr, "usage: startup-floor <rows>\n");
        return 2;
    }

    QStringList rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        rows.append(QStringLiteral("Issuer %1 · user%1@example.com  123 456").arg(i));
    }
    QStringListModel model(rows);
    QListView view;
    view.setModel(&model);
    view.resize(980, 640);
    kestrova::test::FirstFrameReporter reporter(&view);
    view.show();
    return QApplication::exec();
}
