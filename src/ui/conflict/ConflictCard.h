#pragma once

#include <QDateTime>
#include <QFrame>

#include "core/otp/OTPAccount.h"

class QLabel;

namespace kestrova {

// One version of an account in conflict: its title, heading, label and modification time, and
// beneath them that version's live code with its countdown ring, so the user can try the code
// before choosing it.
class ConflictCard : public QFrame {
    Q_OBJECT

public:
    // `version` carries the secret and code parameters of the version shown.
    ConflictCard(const QString& title, OTPAccount version, const QDateTime& now,
                 QWidget* parent = nullptr);

    // The issuer when it is not blank (shown untrimmed), otherwise the label.
    static QString heading(const std::optional<QString>& issuer, const QString& label);
    // An abbreviated date and a short time in the user's locale, in local time.
    static QString modificationTime(const QDateTime& time);

    void setNow(const QDateTime& now);
    // Under the privacy cover the code is masked and the ring is not drawn.
    void setCovered(bool covered);
    // The code as shown, split in two halves, or "Ошибка".
    QString code() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect ringBox() const;

    OTPAccount version_;
    QDateTime now_;
    bool covered_ = false;
    QLabel* code_;
};

}  // namespace kestrova
