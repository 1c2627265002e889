#pragma once

// The end of a measured start, shared by the two programs the start-up benchmark runs so both
// end at the same point: the first frame in which a list view shows rows.

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

#include <cstdio>

namespace kestrova::test {

// Watches the view's viewport. At its first paint with a row in the model it reports, on the
// next turn of the event loop (the paint and the flush of the window that holds it are done by
// then), one line "frame <rows>" on standard output, then quits the application.
class FirstFrameReporter : public QObject {
public:
    explicit FirstFrameReporter(QAbstractItemView* view) : QObject(view), view_(view) {
        view_->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && event->type() == QEvent::Paint && rows() > 0) {
            seen_ = true;
            QMetaObject::invokeMethod(this, &FirstFrameReporter::report, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int rows() const { return view_->model() ? view_->model()->rowCount() : 0; }

    void report() {
        std::printf("frame %d\n", rows());
        std::fflush(stdout);
        QCoreApplication::quit();
    }

    QAbstractItemView* view_;
    bool seen_ = false;
};

}  // namespace kestrova::test
