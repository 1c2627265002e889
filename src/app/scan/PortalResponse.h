#pragma once

#include <QObject>
#include <QVariantMap>

#include <optional>

namespace kestrova {

// Keeps the answer of one desktop-portal request, which may come before anyone awaits it.
class PortalResponse : public QObject {
    Q_OBJECT
public:
    struct Answer {
        uint response;  // 0 done, 1 cancelled by the user, 2 failed
        QVariantMap results;
    };
    std::optional<Answer> answer;

signals:
    void received();

public slots:
    void onResponse(uint response, const QVariantMap& results) {
        if (answer) return;
        answer = Answer{response, results};
        emit received();
    }
};

}  // namespace kestrova
