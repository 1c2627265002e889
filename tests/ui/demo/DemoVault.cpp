// Fills the user's vault with demo accounts through AppStore::save on the application's real
// services (Secret Service keychain, the vault file in the data folder), then exits. With
// `--pin <PIN>` it sets that PIN instead, so the next start opens on the lock screen. With
// `--conflict` it signs up on the sync service (KESTROVA_SYNC_URL), confirms the address with the
// code from the service's outbox (KESTROVA_DEMO_OUTBOX), which synchronises the demo vault,
// then changes one account both on "another device" (a second client of its own) and here, so
// that the next start shows the account in conflict.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QRegularExpression>

#include <cstdio>

#include "app/AppServices.h"
#include "app/AppStore.h"
#include "core/api/APIClient.h"
#include "core/config/ApplicationInfo.h"
#include "support/AwaitTask.h"

namespace {

struct Demo {
    const char* issuer;
    const char* label;
    const char* secret;
    qint64 digits;
};

const Demo demos[] = {
    {"GitHub", "anna.petrova", "JBSWY3DPEHPK3PXP", 6},
    {"Google", "anna.petrova@gmail.com", "GEZDGNBVGY3TQOJQ", 6},
    {"Яндекс", "anna@yandex.ru", "MFRGGZDFMZTWQ2LK", 6},
    {"Proton", "anna@proton.me", "ONSWG4TFOQYTEMZU", 6},
    {"AWS", "root@example.com", "KRSXG5CTMVRXEZLU", 8},
    {"Cloudflare", "ops@example.com", "NBSWY3DPO5XXE3DE", 6},
};

// The code of the newest letter in the service's outbox folder (KESTROVA_DEMO_OUTBOX): the
// service keeps the vault closed until the address is confirmed.
QString newestCode() {
    const QDir outbox(qEnvironmentVariable("KESTROVA_DEMO_OUTBOX"));
    const QFileInfoList letters =
        outbox.entryInfoList({QStringLiteral("*.eml")}, QDir::Files, QDir::Time);
    if (letters.isEmpty()) return {};
    QFile letter(letters.first().filePath());
    if (!letter.open(QIODevice::ReadOnly)) return {};
    static const QRegularExpression code(QStringLiteral("(?<![0-9])([0-9]{6})(?![0-9])"));
    const QString text = QString::fromUtf8(letter.readAll());
    return code.match(text.mid(text.indexOf(QStringLiteral("\r\n\r\n")))).captured(1);
}

int fail(const kestrova::AppStore& store) {
    std::fprintf(stderr, "%s\n",
                 qPrintable(store.errorMessage().value_or(QStringLiteral("failed"))));
    return 1;
}

// The first demo account changed on another device, then here while a synchronisation is under
// way: the run pulls the other device's change while this one still waits for its upload, and
// the account is left in conflict for the user to settle.
int makeConflict(kestrova::AppStore& store, QNetworkAccessManager& network) {
    using kestrova::test::await;
    const QString email = QStringLiteral("anna.petrova@example.org");
    const QString password = QStringLiteral("demo-password-2468");
    if (!await(store.authenticate(email, password, true))) return fail(store);
    if (!await(store.confirmEmail(newestCode()))) return fail(store);
    kestrova::OTPAccount local = store.accounts().front();
    if (!local.remoteID) return fail(store);

    kestrova::APIClient otherDevice(kestrova::ApplicationInfo::syncServiceURL(), &network);
    const kestrova::AuthSession session = await(otherDevice.login(email, password));
    kestrova::OTPAccount remote = local;
    remote.label = QStringLiteral("anna.petrova (рабочий)");
    await(otherDevice.update(remote, session.accessToken));

    QCoro::Task<> run = store.sync();  // suspended at its first request
    local.label = QStringLiteral("anna.petrova (личный)");
    await(store.save(local));
    await(std::move(run));
    return store.errorMessage() ? fail(store) : 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kestrova"));
    QApplication::setApplicationName(QStringLiteral("Kestrova"));
    QNetworkAccessManager network;
    kestrova::AppStore store(kestrova::systemServices(&network));
    kestrova::test::await(store.bootstrap());
    if (store.errorMessage()) {
        std::fprintf(stderr, "%s\n", qPrintable(*store.errorMessage()));
        return 1;
    }
    const QStringList arguments = QApplication::arguments();
    const qsizetype pinAt = arguments.indexOf(QStringLiteral("--pin"));
    if (pinAt > 0 && pinAt + 1 < arguments.size()) {
        return kestrova::test::await(store.setPIN(arguments.at(pinAt + 1))) ? 0 : 1;
    }
    // The conflict is made on the demo vault of an earlier run, when there is one.
    const bool conflict = arguments.contains(QStringLiteral("--conflict"));
    for (const Demo& demo : demos) {
        if (conflict && !store.accounts().empty()) break;
        kestrova::OTPAccount account = kestrova::OTPAccount::newAccount();
        account.issuer = QString::fromUtf8(demo.issuer);
        account.label = QString::fromUtf8(demo.label);
        account.secretBase32 = QString::fromUtf8(demo.secret);
        account.digits = demo.digits;
        kestrova::test::await(store.save(account));
    }
    if (store.errorMessage()) return fail(store);
    if (conflict) return makeConflict(store, network);
    return 0;
}
