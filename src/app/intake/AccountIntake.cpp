/*
 * Turns typed setup keys, otpauth links, image files, pictures and screen captures into draft
 * OTPAccount records, and checks a draft before it is saved. Image work goes through one shared
 * QRImageScanner; rethrowAsPictureError recasts its failures as picture errors. A screen scan
 * keeps every link that parses and raises the first parse failure only when none does. failureText
 * turns any exception into text for the user.
 */
#include "AccountIntake.h"

#include <exception>
#include <new>

#include "app/intake/IntakeErrors.h"
#include "app/scan/QRCodeReader.h"
#include "app/scan/QRImageScanner.h"
#include "app/scan/ScanErrors.h"
#include "app/scan/ScreenGrab.h"
#include "core/crypto/ScopedWipe.h"
#include "core/otp/Base32.h"
#include "core/otp/OTPAuthParser.h"

namespace kestrova {
namespace {

// Fails when the key does not decode; the decoded bytes are wiped at once.
void checkKey(const QString& secretBase32) {
    QByteArray key = Base32::decode(secretBase32);
    const crypto::ScopedWipe wipe(key);
}

// Called in a handler: a failure of reading pictures is the reader's own error; anything else
// that escapes it (a picture too large to hold, a library's own exception) is said as a picture
// that cannot be read.
[[noreturn]] void rethrowAsPictureError() {
    try {
        // Rethrows the exception being handled so the clauses below can sort it by type; with no
        // active exception this would call std::terminate.
        throw;
    } catch (const LocalizedError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw ImageReadError(ImageReadError::Code::tooLarge);
    } catch (...) {
        throw ImageReadError(ImageReadError::Code::unreadable);
    }
}

// `scanner` is held by the frame while its scan runs: the intake may go first.
QCoro::Task<OTPAccount> accountOfScan([[maybe_unused]] std::shared_ptr<QRImageScanner> scanner,
                                      QCoro::Task<QString> scanning) {
    QString link;
    try {
        // Only the scan is awaited inside the try. fromLink sits outside it, so a bad link keeps
        // its own parse error instead of becoming a picture error.
        link = co_await std::move(scanning);
    } catch (...) {
        rethrowAsPictureError();
    }
    co_return AccountIntake::fromLink(link);
}

}  // namespace

AccountIntake::AccountIntake()
    : scanner_(std::make_shared<QRImageScanner>()), grabScreens_(&ScreenGrab::grabScreens) {}

AccountIntake::~AccountIntake() = default;

void AccountIntake::setScreenGrabber(ScreenGrabber grabber) {
    grabScreens_ = std::move(grabber);
}

// True whenever normalisation leaves any text; whether that text decodes is not checked here.
bool AccountIntake::hasSetupKey(const QString& typed) {
    return !Base32::normalize(typed).isEmpty();
}

std::optional<OTPAccount> AccountIntake::fromSetupKey(const QString& typed) {
    QString secret = Base32::normalize(typed);
    // An empty key answers none; a non-empty key that does not decode throws from checkKey.
    if (secret.isEmpty()) return std::nullopt;
    checkKey(secret);
    OTPAccount account = OTPAccount::newAccount();
    // A bare key carries no name, so the draft gets this fixed label.
    account.label = QStringLiteral("Новый код");
    account.secretBase32 = std::move(secret);
    return account;
}

OTPAccount AccountIntake::fromLink(const QString& text) {
    return OTPAuthParser::parse(text);
}

QCoro::Task<OTPAccount> AccountIntake::fromImageFile(QString path) {
    // The scanner is kept by the task, which may outlast this object.
    return accountOfScan(scanner_, scanner_->scan(std::move(path)));
}

QCoro::Task<OTPAccount> AccountIntake::fromPicture(QImage picture) {
    return accountOfScan(scanner_, scanner_->scan(std::move(picture)));
}

QCoro::Task<std::vector<OTPAccount>> AccountIntake::fromScreens() {
    // The local copy keeps the scanner alive across both awaits, even if the intake is destroyed
    // meanwhile.
    const std::shared_ptr<QRImageScanner> scanner = scanner_;
    auto grabbing = grabScreens_();
    std::vector<QImage> pictures = co_await std::move(grabbing);
    if (pictures.empty()) throw AccountIntakeError(AccountIntakeError::Code::noScreenPicture);
    QStringList texts;
    try {
        auto reading = scanner->readAll(std::move(pictures));
        texts = co_await std::move(reading);
    } catch (...) {
        rethrowAsPictureError();
    }

    std::vector<OTPAccount> accounts;
    std::exception_ptr firstFailure;
    for (const QString& text : texts) {
        // QR codes that are not otpauth links are skipped without counting as failures.
        if (!QRCodeReader::isOTPAuthLink(text)) continue;
        try {
            accounts.push_back(fromLink(text));
        } catch (const LocalizedError&) {
            if (!firstFailure) firstFailure = std::current_exception();
        }
    }
    // For example, two good links and one malformed link on screen return two accounts and drop
    // the failure. One malformed link alone rethrows its error; no link at all ends in
    // notFoundOnScreen.
    if (!accounts.empty()) co_return accounts;
    if (firstFailure) std::rethrow_exception(firstFailure);
    throw QRScanError(QRScanError::Code::notFoundOnScreen);
}

QString AccountIntake::failureText(const std::exception& error) {
    if (const auto* localized = dynamic_cast<const LocalizedError*>(&error)) {
        return localized->description();
    }
    // Any error without its own text reads as an unreadable picture.
    return ImageReadError(ImageReadError::Code::unreadable).description();
}

void AccountIntake::checkNames(const OTPAccount& draft) {
    // A label of spaces only counts as missing, and the key is checked only after the label
    // passes.
    if (draft.label.trimmed().isEmpty()) {
        throw AccountIntakeError(AccountIntakeError::Code::labelMissing);
    }
    checkKey(draft.secretBase32);
}

OTPAccount AccountIntake::named(const std::vector<OTPAccount>& accounts, const OTPAccount& draft) {
    // A draft that matches a stored id takes only its issuer and label onto the stored record,
    // which keeps its secret and every other field. A draft with an unknown id comes back whole.
    for (const OTPAccount& stored : accounts) {
        if (stored.id != draft.id) continue;
        OTPAccount account = stored;
        account.issuer = draft.issuer;
        account.label = draft.label;
        return account;
    }
    return draft;
}

}  // namespace kestrova
