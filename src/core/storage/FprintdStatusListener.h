#pragma once

#include <QObject>
#include <QString>

#include <deque>
#include <utility>

namespace kestrova {

// Collects fprintd's VerifyStatus signals of one check so none is missed between two awaits.
class FprintdStatusListener : public QObject {
    Q_OBJECT
public:
    struct Status {
        QString result;
        bool done;
    };
    std::deque<Status> pending;
    // Set when the user gave up on the reader; ends the check like a final status would.
    bool cancelled = false;

signals:
    void received();

public slots:
    void onVerifyStatus(const QString& result, bool done) {
        pending.push_back({result, done});
        emit received();
    }
    void cancel() {
        cancelled = true;
        emit received();
    }
};

}  // namespace kestrova
