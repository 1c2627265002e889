#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>

class QLocalSocket;

namespace kestrova {

// One Kestrova per user. Two processes over the same vault would each write their own copy and
// lose the other's changes, so a second launch hands over to the running one and goes away.
//
// Two files in one folder carry it, both named after `name`:
//   <name>.lock    a QLockFile held for the life of the primary instance. Taking it decides who
//                  is primary, so two launches at once cannot both be; the lock of a crashed
//                  primary is recognised as stale (its process is gone) and taken over, while a
//                  live primary keeps its own however long it has held it.
//   <name>.socket  the primary's QLocalServer. Only the holder of the lock creates it, so it may
//                  remove whatever a crashed primary left there first.
// A later launch that cannot take the lock connects to the socket and sends the one-line request
// "activate\n"; the primary then emits activationRequested(). The primary acts on that exact
// line only: it reads at most a few bytes from a connection, for at most a few seconds, and drops
// anything else.
//
// The application uses the runtime folder (XDG_RUNTIME_DIR: per user, mode 0700) and the
// application ID; the socket itself is also made accessible to its owner only. A socket in the
// abstract namespace would not do: that namespace is shared by every user of the machine.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        primary,     // this process holds the lock and listens: it goes on to open the vault
        handedOver,  // the running instance was asked to come forward: this process exits (0)
        failed,      // neither: this process must not open the vault either (errorString())
    };

    // How long a launch keeps trying when it can neither take the lock nor reach the socket: a
    // primary that has just taken the lock listens a moment later, and one that has just died
    // leaves a stale lock behind.
    static constexpr std::chrono::milliseconds defaultPatience{5000};

    // The application's instance: the application ID in the user's runtime folder.
    explicit SingleInstance(QObject* parent = nullptr);
    SingleInstance(QString folder, QString name,
                   std::chrono::milliseconds patience = defaultPatience, QObject* parent = nullptr);
    // Stops listening before the lock is released, so a successor's socket is never removed.
    ~SingleInstance() override;

    // Becomes the primary instance or hands over to the running one. Call once, before anything
    // touches the vault. It returns at once unless the lock is held and nobody answers: then it
    // keeps trying for the patience (and at most one more attempt) before it fails.
    Role start();
    // Why start() failed, in Russian, with the technical reason.
    QString errorString() const { return error_; }

signals:
    // A later launch asked the primary to bring its window forward.
    void activationRequested();

private:
    bool listen();
    bool sendActivation(std::chrono::milliseconds timeout, QString& problem);
    void serve(QLocalSocket* socket);

    QString folder_;
    QString socketPath_;
    std::chrono::milliseconds patience_;
    // Declared before the server so it is released after the server has stopped.
    QLockFile lock_;
    QLocalServer server_;
    QString error_;
};

}  // namespace kestrova
