/*
 * Exercises the account editor dialog through the real main window harness: each test calls
 * start(), optionally with sample accounts, then opens the editor from an add entry or from an
 * account's actions menu and drives its controls by object name. Results are checked on the
 * store's account list, its presentAdd request, the vault file on disk and the scripted sync
 * service. settle() is the sync point after any click that starts a save or scan, and shownError()
 * reads whichever error label the current phase uses. CameraTest pushes synthetic video frames
 * into the camera dialog's sink, and ScreenTest swaps the store's screen grabber for one that
 * returns fixed pictures.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCameraDevice>
#include <QClipboard>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMediaDevices>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVideoFrame>
#include <QVideoSink>

#include <cstring>

#include "support/QRPictures.h"
#include "support/SampleAccounts.h"
#include "ui/UiHarness.h"
#include "ui/accounts/AccountListView.h"
#include "ui/brand/BrandLogo.h"
#include "ui/editor/AccountEditor.h"
#include "ui/editor/ScreenCodeChooser.h"

namespace kestrova {
namespace {

// A QR payload that is an ordinary web link rather than otpauth, used as the code every scanner
// must pass over.
const QString webLink = QStringLiteral("https://example.com/welcome");
// The message expected when a picture holds no TOTP QR code; the web-link case and the blank
// picture share it.
const QString notFound = QStringLiteral("На изображении не найден QR-код с TOTP.");

QString totpLinkFor(const char* issuer, const char* name, const char* secret = "JBFHX9CSUMMI2IFV") {
    return QStringLiteral("otpauth://totp/%1:%2?secret=%3&issuer=%1")
        .arg(QString::fromLatin1(issuer), QString::fromLatin1(name), QString::fromLatin1(secret));
}

// A camera frame holding the picture, in the layout a webcam hands over.
QVideoFrame frameOf(const QImage& picture) {
    // ARGB32 stores each pixel as one 32-bit word, which in little-endian memory reads blue,
    // green, red, alpha and so matches the BGRA8888 frame byte for byte.
    const QImage pixels = picture.convertToFormat(QImage::Format_ARGB32);
    QVideoFrame frame(QVideoFrameFormat(pixels.size(), QVideoFrameFormat::Format_BGRA8888));
    // Without a write mapping bits(0) gives no usable plane to copy into.
    frame.map(QVideoFrame::WriteOnly);
    for (int y = 0; y < pixels.height(); ++y) {
        // Rows are copied one by one because the frame's bytesPerLine may be padded past width
        // times four, so a single block copy could shear the rows.
        std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), pixels.constScanLine(y),
                    std::size_t(pixels.width()) * 4);
    }
    // The mapping is ended before the frame is returned, so the sink that receives it can map it
    // again for reading.
    frame.unmap();
    return frame;
}

// Tests share the WindowHarness members start(), window, store, harness, content() and find<>();
// each test gets a fresh fixture and so a fresh temporary folder.
class AccountEditorTest : public test::WindowHarness {
protected:
    // Null until some entry has opened the dialog, which is why editorOpen() checks the pointer
    // before isVisible().
    AccountEditor* editor() const { return content().accountEditor(); }
    bool editorOpen() const { return editor() && editor()->isVisible(); }
    template <class T = QPushButton>
    T* control(const char* name) const {
        // Returns nullptr when no child has that name, for example the key field once the dialog
        // has moved on to the names.
        return editor()->findChild<T*>(QString::fromLatin1(name));
    }
    AccountEditor* openAdd() {
        // Goes through the store's add request; when the dialog is already up the same editor is
        // returned, as the first test checks.
        find<QPushButton>(QStringLiteral("addButton"))->click();
        return editor();
    }
    AccountEditor* openEdit(int row) {
        // Editing is reached only from the row's actions menu; the menu is closed after triggering
        // so no popup is left over the dialog for the next steps.
        QMenu* menu = content().accountList()->actionsMenu(row);
        menu->findChild<QAction*>(QStringLiteral("editAction"))->trigger();
        menu->close();
        return editor();
    }
    // Until the dialog has closed or its scan or save has ended.
    void settle() {
        // A fatal assertion here returns only from settle(), not from the calling test. The zero
        // wait then runs pending events once more, so queued follow-ups such as a phase change or
        // a close land before the checks.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !editorOpen() || !editor()->isWorking(); }));
        QTest::qWait(0);
    }
    QString shownError() const {
        // The method screen and the names screen each have their own error label; a hidden label
        // counts as no error and gives an empty string.
        auto* label = control<QLabel>(
            editor()->phase() == AccountEditor::Phase::method ? "methodError" : "detailsError");
        return label->isVisible() ? label->text() : QString();
    }
    // A reference into the store's vector, which later saves can reallocate, so tests copy an
    // account out when they need it across further steps.
    const std::vector<OTPAccount>& saved() const { return store->accounts(); }
    QString file(const QImage& picture, const char* name) {
        // The file lives in the fixture's temporary folder; EXPECT rather than ASSERT lets the
        // helper still return the path when saving fails.
        const QString path = folder.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(picture.save(path));
        return path;
    }
    // Assumes an empty vault before the scan of test::totpLink: afterwards exactly that one
    // account must exist, with its issuer, label and key as the link gives them.
    void expectExampleAccountSaved() {
        ASSERT_FALSE(editorOpen());
        ASSERT_EQ(saved().size(), 1u);
        EXPECT_EQ(saved()[0].issuer, QStringLiteral("Example"));
        EXPECT_EQ(saved()[0].label, QStringLiteral("alice@example.com"));
        EXPECT_EQ(saved()[0].secretBase32, QStringLiteral("JBFHX9CSUMMI2IFV"));
        EXPECT_FALSE(store->presentAdd());
    }

    // Removed with the fixture, so pictures written by one test are never seen by another.
    QTemporaryDir folder;
};

TEST_F(AccountEditorTest, EveryAddEntryOpensTheFirstScreenAndClosingClearsTheRequest) {
    start();
    // The button shown while the list is empty is the first of the three add entries; the
    // addCommand action and addButton follow.
    find<QPushButton>(QStringLiteral("addFirstButton"))->click();
    ASSERT_TRUE(editorOpen());
    EXPECT_EQ(editor()->phase(), AccountEditor::Phase::method);
    control("cancelButton")->click();
    EXPECT_FALSE(store->presentAdd());
    EXPECT_FALSE(editorOpen());

    find<QAction>(QStringLiteral("addCommand"))->trigger();
    ASSERT_TRUE(editorOpen());
    // A second request while the dialog is up opens nothing more.
    AccountEditor* first = editor();
    find<QPushButton>(QStringLiteral("addButton"))->click();
    EXPECT_EQ(editor(), first);
    // Clearing the request from the store is enough to close the dialog: the store's flag, not the
    // dialog, decides whether it is shown.
    store->setPresentAdd(false);
    EXPECT_FALSE(editorOpen());
    EXPECT_TRUE(saved().empty());
}

TEST_F(AccountEditorTest, ASetupKeyIsSavedNormalisedUnderNewCode) {
    start();
    openAdd();
    auto* key = control<QLineEdit>("setupKeyField");
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    EXPECT_EQ(key->placeholderText(), QStringLiteral("Секретный ключ"));
    // Lowercase with spaces, to show the key is normalised before it is saved and compared.
    QTest::keyClicks(key, QStringLiteral("jbsw y3dp ehpk 3pxp"));
    control<QToolButton>("revealKeyButton")->click();
    EXPECT_EQ(key->echoMode(), QLineEdit::Normal);
    control<QToolButton>("revealKeyButton")->click();
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    // Revealed, then the application leaves the foreground: the key is masked again.
    control<QToolButton>("revealKeyButton")->click();
    // Leaving the foreground masks a revealed key.
    store->applicationBecameInactive();
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    // Back to active, so later steps run as in a foreground window.
    store->applicationBecameActive();

    // Return in the field saves the key at once, and the dialog goes on to the new code's names.
    QTest::keyClick(key, Qt::Key_Return);
    settle();
    ASSERT_TRUE(editorOpen());
    ASSERT_EQ(saved().size(), 1u);
    // Copied, not referenced, because the names save below replaces the stored account.
    const OTPAccount account = saved()[0];
    EXPECT_EQ(account.label, QStringLiteral("Новый код"));
    EXPECT_EQ(account.issuer, std::nullopt);
    EXPECT_EQ(account.secretBase32, QStringLiteral("JBFHX9CSUMMI2IFV"));
    EXPECT_EQ(account.algorithm, OTPAlgorithm::SHA1);
    EXPECT_EQ(account.digits, 6);
    EXPECT_EQ(account.periodSeconds, 30);
    EXPECT_EQ(harness.vaultOnDisk().size(), 1u) << "on disk before it has names";
    EXPECT_EQ(editor()->phase(), AccountEditor::Phase::details);
    // The draft carries the saved account's id, so the names step edits that account instead of
    // adding a second one.
    EXPECT_EQ(editor()->draft().id, account.id);
    // The key field is gone from the dialog altogether, not merely hidden.
    EXPECT_EQ(editor()->findChild<QLineEdit*>(QStringLiteral("setupKeyField")), nullptr);
    auto* issuer = control<QLineEdit>("issuerField");
    EXPECT_TRUE(issuer->hasFocus());
    EXPECT_EQ(control<QLineEdit>("labelField")->text(), QStringLiteral("Новый код"));

    // Return in a name saves the names on the same code and closes.
    QTest::keyClicks(issuer, QStringLiteral("GitHub"));
    QTest::keyClick(issuer, Qt::Key_Return);
    settle();
    EXPECT_FALSE(editorOpen());
    ASSERT_EQ(saved().size(), 1u);
    EXPECT_EQ(saved()[0].id, account.id);
    EXPECT_EQ(saved()[0].issuer, QStringLiteral("GitHub"));
    EXPECT_EQ(saved()[0].label, QStringLiteral("Новый код"));
    // Same id and same sort order: the names are written onto the stored item without moving it in
    // the list.
    EXPECT_EQ(saved()[0].sortOrder, account.sortOrder);
    EXPECT_FALSE(store->presentAdd());
}

// Signed in but offline, the typed key waits to go up; the connection returns while the user is
// still naming it. The names land on the code as the list holds it then, with its service
// identity: the item on the service is named, not sent again from the dialog's older copy as a
// create that the service answers with the unnamed item.
TEST_F(AccountEditorTest, NamesGivenWhileTheNewCodeWentUpStayOnOneItem) {
    // Retry waits end at once, so failed uploads do not hold up the test.
    harness.clock->setSleepsEndAtOnce(true);
    // A stored session makes the store signed in, so new codes are uploaded.
    harness.storeSession();
    start();
    // The next three create requests break off, so the typed key's upload fails while the dialog
    // is open; once they are used up, requests reach the service normally, which the sync below
    // relies on.
    for (int i = 0; i < 3; ++i) {
        harness.service.server().enqueue("POST", QStringLiteral("vault/items"),
                                         test::ScriptedAnswer::breakOff());
    }
    openAdd();
    control<QLineEdit>("setupKeyField")->setText(QStringLiteral("JBFHX9CSUMMI2IFV"));
    control("continueButton")->click();
    settle();
    ASSERT_EQ(editor()->phase(), AccountEditor::Phase::details);
    // The dialog's draft still has no service identity, while the list's copy gains one from the
    // sync just below.
    ASSERT_FALSE(editor()->draft().remoteID);
    test::await(store->sync());
    ASSERT_TRUE(store->accounts()[0].remoteID);

    QTest::keyClicks(control<QLineEdit>("issuerField"), QStringLiteral("GitHub"));
    QTest::keyClick(control<QLineEdit>("issuerField"), Qt::Key_Return);
    settle();
    // The names save starts another sync; the service is read only after it has finished.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !store->isSyncing(); }));

    const auto items = harness.service.items(QStringLiteral("me@example.org"));
    // One item: the names went onto the uploaded item rather than a second create.
    ASSERT_EQ(items.size(), 1u);
    ASSERT_TRUE(items[0].payload);
    EXPECT_EQ(items[0].payload->value(QStringLiteral("issuer")).toString(),
              QStringLiteral("GitHub"));
    EXPECT_EQ(store->accounts()[0].syncStatus, SyncStatus::synced);
}

// Closing the names after a typed key keeps the code as it was saved. The names' dialog is no
// taller than the one that edits a code's names, not as tall as the first screen it replaced.
TEST_F(AccountEditorTest, ClosingTheNamesOfATypedKeyKeepsTheCode) {
    start();
    openAdd();
    // Waiting for exposure and a short pause let the layout settle, so the heights compared below
    // are the real ones.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor()));
    QTest::qWait(20);
    control<QLineEdit>("setupKeyField")->setText(QStringLiteral("JBFHX9CSUMMI2IFV"));
    control("continueButton")->click();
    settle();
    ASSERT_EQ(editor()->phase(), AccountEditor::Phase::details);
    QTest::qWait(20);
    const int namesHeight = editor()->height();
    control("cancelButton")->click();
    EXPECT_FALSE(editorOpen());
    ASSERT_EQ(saved().size(), 1u);
    EXPECT_EQ(saved()[0].label, QStringLiteral("Новый код"));
    EXPECT_FALSE(store->presentAdd());

    // Re-activating the main window lifts the privacy cover, which would otherwise keep the edit
    // from opening.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !store->privacyCovered(); }));
    ASSERT_TRUE(openEdit(0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor()));
    EXPECT_LE(namesHeight, editor()->height());
}

// A key the list already has, however it is written, is added only when the user says so; the
// warning names the code that has it.
TEST_F(AccountEditorTest, AKeyAlreadyInTheListIsAddedOnlyAfterAWarning) {
    // The list already holds the key in its canonical form; the key typed below is the same key
    // lowercased and spaced.
    start({test::sampleAccount(QStringLiteral("GitHub"), QStringLiteral("octo"),
                               QStringLiteral("JBFHX9CSUMMI2IFV"), OTPAlgorithm::SHA1, 6, 30)});
    for (const bool addAnyway : {false, true}) {
        SCOPED_TRACE(addAnyway ? "added anyway" : "cancelled");
        // The offscreen platform leaves no window active when the last dialog closes.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !store->privacyCovered(); }));
        openAdd();
        control<QLineEdit>("setupKeyField")->setText(QStringLiteral("jbsw y3dp ehpk 3pxp"));
        // Return, which the dialog must not pass on to the warning's default button.
        QTest::keyClick(control<QLineEdit>("setupKeyField"), Qt::Key_Return);
        QMessageBox* warning = editor()->duplicateWarning();
        ASSERT_NE(warning, nullptr);
        EXPECT_TRUE(warning->isVisible());
        EXPECT_EQ(warning->windowTitle(), QStringLiteral("Этот код уже добавлен"));
        EXPECT_EQ(
            warning->text(),
            QStringLiteral("В списке уже есть код с этим секретным ключом: GitHub (octo). Добавить "
                           "ещё один?"));
        // Cancel is the default button, so a Return that leaked into the warning would settle it
        // before either button is clicked.
        EXPECT_EQ(warning->defaultButton()->objectName(), QStringLiteral("cancelDuplicateButton"));
        warning
            ->findChild<QPushButton*>(addAnyway ? QStringLiteral("addAnywayButton")
                                                : QStringLiteral("cancelDuplicateButton"))
            ->click();
        settle();
        ASSERT_TRUE(editorOpen());
        // Cancelling keeps only the original and returns to the first screen; adding anyway saves
        // the second copy and moves on to its names.
        EXPECT_EQ(saved().size(), addAnyway ? 2u : 1u);
        EXPECT_EQ(editor()->phase(),
                  addAnyway ? AccountEditor::Phase::details : AccountEditor::Phase::method);
        // Closes the dialog so the next round opens it afresh.
        control("cancelButton")->click();
    }

    // A code from a picture is checked the same way.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !store->privacyCovered(); }));
    openAdd();
    // Feeds a link straight in, as a scan would deliver it; its key equals the stored one, so the
    // warning appears and nothing more is saved until it is answered.
    editor()->saveScannedCode(totpLinkFor("Example", "alice"));
    ASSERT_NE(editor()->duplicateWarning(), nullptr);
    EXPECT_EQ(saved().size(), 2u);
}

TEST_F(AccountEditorTest, ContinueNeedsAKeyAndABadCharacterIsNamed) {
    start();
    openAdd();
    auto* key = control<QLineEdit>("setupKeyField");
    auto* next = control("continueButton");
    const struct {
        const char* typed;
        bool enabled;
    } cases[] = {{"", false}, {"----", false}, {" = = ", false}, {"a", true}, {"JBSW1", true}};
    for (const auto& c : cases) {
        key->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(next->isEnabled(), c.enabled) << c.typed;
    }
    next->click();
    EXPECT_EQ(shownError(), QStringLiteral("Недопустимый символ Base32: 1"));
    EXPECT_TRUE(editorOpen());
    EXPECT_TRUE(saved().empty());
}

TEST_F(AccountEditorTest, EditingChangesOnlyTheNamesAndABlankIssuerIsNone) {
    OTPAccount original =
        test::sampleAccount(QStringLiteral("GitHub"), QStringLiteral("octo"),
                            QStringLiteral("JBFHX9CSUMMI2IFV"), OTPAlgorithm::SHA256, 8, 60);
    start({original});
    ASSERT_TRUE(openEdit(0));
    EXPECT_EQ(editor()->phase(), AccountEditor::Phase::details);
    EXPECT_FALSE(store->presentAdd());
    auto* title = control<QLabel>("detailsTitle");
    auto* issuer = control<QLineEdit>("issuerField");
    auto* label = control<QLineEdit>("labelField");
    auto* save = control("saveButton");
    EXPECT_EQ(title->text(), QStringLiteral("Код подтверждения"));
    EXPECT_EQ(issuer->text(), QStringLiteral("GitHub"));
    EXPECT_EQ(control<BrandLogo>("issuerLogo")->name(), QStringLiteral("GitHub"));
    // The secret is nowhere on the dialog.
    for (QLineEdit* shown : editor()->findChildren<QLineEdit*>()) {
        EXPECT_FALSE(shown->text().contains(QStringLiteral("JBSW")));
    }

    label->selectAll();
    QTest::keyClicks(label, QStringLiteral("   "));
    // A label of spaces only counts as empty and disables Save.
    EXPECT_FALSE(save->isEnabled());
    label->selectAll();
    QTest::keyClick(label, Qt::Key_Backspace);
    // With the label emptied the title falls back to the default name.
    EXPECT_EQ(title->text(), QStringLiteral("Новый код"));
    QTest::keyClicks(label, QStringLiteral(" octo@example.com"));
    EXPECT_TRUE(save->isEnabled());
    issuer->selectAll();
    // An issuer of spaces is stored as no issuer at all, as the check on the saved account shows.
    QTest::keyClicks(issuer, QStringLiteral("   "));
    // No issuer: the logo is looked up by the display name, the label.
    EXPECT_EQ(control<BrandLogo>("issuerLogo")->name(), QStringLiteral("octo@example.com"));
    save->click();
    settle();
    ASSERT_FALSE(editorOpen());
    ASSERT_EQ(saved().size(), 1u);
    const OTPAccount& edited = saved()[0];
    EXPECT_EQ(edited.id, original.id);
    EXPECT_EQ(edited.issuer, std::nullopt);
    // Stored as typed, not trimmed.
    EXPECT_EQ(edited.label, QStringLiteral(" octo@example.com"));
    EXPECT_EQ(edited.secretBase32, original.secretBase32);
    EXPECT_EQ(edited.algorithm, OTPAlgorithm::SHA256);
    EXPECT_EQ(edited.digits, 8);
    EXPECT_EQ(edited.periodSeconds, 60);

    // Cancel leaves the account as it was.
    openEdit(0);
    QTest::keyClicks(control<QLineEdit>("issuerField"), QStringLiteral("Other"));
    control("cancelButton")->click();
    EXPECT_EQ(saved()[0].issuer, std::nullopt);
}

// The lock comes down over a dialog being filled in: the dialog goes while the lock screen is up
// (it would sit above it), nothing typed is lost, and it comes back after the unlock. A camera
// dialog closes instead, which lets the camera go.
TEST_F(AccountEditorTest, ADialogGoesBehindTheLockAndComesBackAsItWas) {
    start();
    // A PIN is set so that lockNow() brings up the lock screen.
    ASSERT_TRUE(test::await(store->setPIN(test::storedPIN)));
    openAdd();
    QTest::keyClicks(control<QLineEdit>("setupKeyField"), QStringLiteral("JBSWY3DP"));
    editor()->setCameraProbe([] { return true; });
    control("scanCameraButton")->click();
    // QPointer, because the camera dialog may be deleted when it closes; the checks accept it
    // either deleted or hidden.
    QPointer<QDialog> camera = editor()->cameraDialog();
    ASSERT_TRUE(camera && camera->isVisible());

    store->lockNow();
    EXPECT_FALSE(editor()->isVisible());
    EXPECT_TRUE(!camera || !camera->isVisible());
    // The add request survives the lock, which is what brings the dialog back after unlocking.
    EXPECT_TRUE(store->presentAdd());

    ASSERT_TRUE(test::await(store->unlock(test::storedPIN)));
    ASSERT_TRUE(editorOpen());
    EXPECT_EQ(control<QLineEdit>("setupKeyField")->text(), QStringLiteral("JBSWY3DP"));
    EXPECT_TRUE(!camera || !camera->isVisible());
}

TEST_F(AccountEditorTest, AnImageChosenInTheOpenDialogAddsItsCode) {
    start();
    openAdd();
    const QString path = file(test::qrCode(test::totpLink), "code.png");
    control("chooseImageButton")->click();
    QFileDialog* dialog = editor()->imageDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(path);
    // accept is a slot, so it is invoked directly instead of running the file dialog's blocking
    // loop.
    QMetaObject::invokeMethod(dialog, "accept");
    settle();
    expectExampleAccountSaved();
}

TEST_F(AccountEditorTest, ImagesWithoutAUsableCodeShowWhyAndAddNothing) {
    start();
    openAdd();
    QImage blank(320, 240, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const QImage web = test::qrCode(webLink);
    const QImage totp = test::qrCode(test::totpLink);
    const struct {
        const char* name;
        QImage picture;
        QString message;
    } cases[] = {
        {"web.png", web, notFound},
        {"blank.png", blank, notFound},
        {"hotp.png",
         test::qrCode(QStringLiteral("otpauth://hotp/Example:a?secret=JBFHX9CSUMMI2IFV&counter=1")),
         QStringLiteral("Поддерживаются только TOTP-коды.")},
        {"nosecret.png", test::qrCode(QStringLiteral("otpauth://totp/Example:a?issuer=Example")),
         QStringLiteral("В ссылке отсутствует секрет.")},
    };
    for (const auto& c : cases) {
        // Each case scans a file directly; the dialog must stay open with the case's message and
        // nothing saved.
        editor()->scanImage(file(c.picture, c.name));
        settle();
        EXPECT_EQ(shownError(), c.message) << c.name;
        EXPECT_TRUE(editorOpen());
    }
    // The .png name with text inside shows that a file's name alone does not make it a picture.
    const QString text = folder.filePath(QStringLiteral("notes.png"));
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture");
    notes.close();
    editor()->scanImage(text);
    settle();
    EXPECT_EQ(shownError(),
              QStringLiteral("Файл не является изображением или его формат не поддерживается."));
    EXPECT_TRUE(saved().empty());

    // Two codes, a web link first: the otpauth one is taken, and the error goes.
    editor()->scanImage(
        file(test::pictureWith(
                 QSize(web.width() + totp.width() + 60, std::max(web.height(), totp.height()) + 40),
                 {{web, QPoint(20, 20)}, {totp, QPoint(web.width() + 40, 20)}}),
             "two.png"));
    settle();
    expectExampleAccountSaved();
}

TEST_F(AccountEditorTest, AFileDroppedOrAPicturePastedIsScanned) {
    start();
    openAdd();
    // Events do not take the mime data, so it is created here and deleted only after both events
    // are done.
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(file(test::qrCode(test::totpLink), "dropped.png"))});
    // As a drag from the file manager arrives: entering first, which makes the dialog the target.
    QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor(), &enter);
    // The drop reaches the dialog only after it has accepted the enter event.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(40, 40), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor(), &drop);
    settle();
    expectExampleAccountSaved();
    delete mime;

    // Ctrl+V with text pastes the text; with a screenshot on the clipboard, scans it.
    openAdd();
    auto* key = control<QLineEdit>("setupKeyField");
    // Text on the clipboard is pasted into the field as usual.
    QGuiApplication::clipboard()->setText(QStringLiteral("JBSWY3DP"));
    QTest::keyClick(key, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(key->text(), QStringLiteral("JBSWY3DP"));
    // A 900 by 600 picture with the code at (500, 200), as on a screenshot; with an image on the
    // clipboard Ctrl+V scans it instead of pasting.
    QGuiApplication::clipboard()->setImage(test::pictureWith(
        QSize(900, 600),
        {{test::qrCode(totpLinkFor("Pasted", "bob", "GEZDGNBVGY3TQOJQ")), QPoint(500, 200)}}));
    QTest::keyClick(key, Qt::Key_V, Qt::ControlModifier);
    settle();
    EXPECT_FALSE(editorOpen());
    // The dropped account first, then the pasted one.
    ASSERT_EQ(saved().size(), 2u);
    EXPECT_EQ(saved()[1].issuer, QStringLiteral("Pasted"));
    // Cleared so the image does not leak into later tests.
    QGuiApplication::clipboard()->clear();
}

// The camera dialog comes from the camera module, loaded as the program loads it: the tests reach
// its parts by their names and properties, as its interface gives no more.
class CameraTest : public AccountEditorTest {
protected:
    // Opens the add dialog and then its camera dialog; the returned pointer is null when no camera
    // dialog appeared.
    QDialog* openCamera() {
        openAdd();
        // This machine may have no camera: the button is offered as with one, and the dialog
        // takes the frames the test hands it.
        editor()->setCameraProbe([] { return true; });
        control("scanCameraButton")->click();
        return editor()->cameraDialog();
    }
    QWidget* scanner() const {
        // The view inside the camera dialog, reached only by its object name.
        return editor()->cameraDialog()->findChild<QWidget*>(QStringLiteral("cameraView"));
    }
    bool decoding() const { return scanner()->property("decoding").toBool(); }
    int decodedFrames() const { return scanner()->property("decodedFrames").toInt(); }
    void show(const QImage& picture) {
        // Hands the frame to the view's video sink, as a camera would.
        scanner()->findChild<QVideoSink*>()->setVideoFrame(frameOf(picture));
    }
};

TEST_F(AccountEditorTest, WithoutACameraItsButtonIsOffAndSaysWhy) {
    start();
    openAdd();
    for (const bool present : {false, true}) {
        // The probe is swapped while the dialog is open, and the button follows each swap at once.
        editor()->setCameraProbe([present] { return present; });
        auto* camera = control("scanCameraButton");
        EXPECT_EQ(camera->isEnabled(), present);
        EXPECT_EQ(camera->toolTip(), present ? QString() : QStringLiteral("Камера не найдена"));
        EXPECT_EQ(control<QLabel>("cameraMissing")->isVisible(), !present);
    }
}

TEST_F(CameraTest, TheFirstOTPAuthCodeSeenIsSavedOnceAndTheCameraDialogCloses) {
    start();
    QDialog* dialog = openCamera();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(scanner(), nullptr);
    // Without a real camera the dialog shows its message only, with the picture area hidden, so
    // the dialog stays small.
    if (QMediaDevices::videoInputs().isEmpty()) {
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("cameraError"))->text(),
                  QStringLiteral("Камера не найдена."));
        // Nothing to show but the message: no large empty picture.
        EXPECT_FALSE(scanner()->isVisible());
        EXPECT_LT(dialog->height(), 300);
    }
    // A web link is passed over; the camera keeps looking.
    show(test::pictureWith(QSize(640, 480), {{test::qrCode(webLink), QPoint(100, 60)}}));
    // After the web-link frame has been decoded the dialog is still open and looking.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !decoding(); }));
    EXPECT_TRUE(dialog->isVisible());

    // The same code in every frame, for a while: one account.
    const QImage code =
        test::pictureWith(QSize(640, 480), {{test::qrCode(test::totpLink), QPoint(120, 40)}});
    QPointer<QDialog> watched = dialog;
    // Thirty frames of the same code five milliseconds apart; the loop ends early once the dialog
    // has been deleted.
    for (int frame = 0; frame < 30 && watched; ++frame) {
        show(code);
        QTest::qWait(5);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watched; }));
    settle();
    expectExampleAccountSaved();
}

TEST_F(CameraTest, FramesArrivingDuringADecodeAreNotDecoded) {
    start();
    ASSERT_NE(openCamera(), nullptr);
    QImage blank(1280, 720, QImage::Format_RGB32);
    blank.fill(Qt::white);
    // Five frames in a row with no event loop between them: only the first starts a decode, the
    // rest arrive while it runs and are dropped.
    for (int frame = 0; frame < 5; ++frame) show(blank);
    EXPECT_EQ(decodedFrames(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !decoding(); }));
    show(blank);
    // Once the decode has ended, the next frame is decoded, raising the count to two.
    EXPECT_EQ(decodedFrames(), 2);
    editor()->cameraDialog()->findChild<QPushButton*>(QStringLiteral("closeCameraButton"))->click();
    // Closing the camera returns to the add dialog instead of closing it.
    EXPECT_TRUE(editorOpen());
}

TEST_F(CameraTest, ACounterBasedCodeIsDeliveredAndRefusedByTheEditor) {
    start();
    openCamera();
    show(
        test::qrCode(QStringLiteral("otpauth://hotp/Example:a?secret=JBFHX9CSUMMI2IFV&counter=1")));
    // The camera passes a counter-based code on and closes; the refusal comes from the editor,
    // with the TOTP-only message.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor()->cameraDialog(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownError().isEmpty(); }));
    EXPECT_EQ(shownError(), QStringLiteral("Поддерживаются только TOTP-коды."));
    EXPECT_TRUE(editorOpen());
    EXPECT_TRUE(saved().empty());
}

class ScreenTest : public AccountEditorTest {
protected:
    // A coroutine that completes at once with the given pictures, in the form the grabber must
    // return.
    static QCoro::Task<std::vector<QImage>> ready(std::vector<QImage> screens) {
        co_return screens;
    }
    void grabbing(std::vector<QImage> screens) {
        // The lambda keeps its own copy of the pictures, so each press of the screen button gets
        // the same screens without a real capture.
        store->intake().setScreenGrabber([screens] { return ready(screens); });
    }
};

TEST_F(ScreenTest, OneCodeOnTheScreensIsAddedAsFromAnImage) {
    start();
    openAdd();
    grabbing(
        {test::pictureWith(QSize(1280, 800), {{test::qrCode(webLink), QPoint(60, 60)}}),
         test::pictureWith(QSize(1024, 768), {{test::qrCode(test::totpLink), QPoint(600, 300)}})});
    control("scanScreenButton")->click();
    settle();
    expectExampleAccountSaved();
}

TEST_F(ScreenTest, SeveralCodesLetTheUserChooseByIssuerAndName) {
    start();
    openAdd();
    const QImage first = test::qrCode(totpLinkFor("Alpha", "ann"));
    const QImage second = test::qrCode(totpLinkFor("Beta", "ben"));
    grabbing({test::pictureWith(QSize(1400, 700),
                                {{first, QPoint(40, 40)}, {second, QPoint(700, 40)}})});
    control("scanScreenButton")->click();
    // With more than one TOTP code the user chooses; items read issuer, dash, name, in the order
    // the codes appear.
    ASSERT_TRUE(QTest::qWaitFor([this] { return editor()->codeChooser() != nullptr; }));
    auto* list = editor()->codeChooser()->findChild<QListWidget*>(QStringLiteral("screenCodeList"));
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Alpha — ann"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Beta — ben"));
    list->setCurrentRow(1);
    editor()->codeChooser()->findChild<QPushButton*>(QStringLiteral("addChosenButton"))->click();
    settle();
    EXPECT_FALSE(editorOpen());
    ASSERT_EQ(saved().size(), 1u);
    EXPECT_EQ(saved()[0].issuer, QStringLiteral("Beta"));
}

TEST_F(ScreenTest, NoCodeOrNoPictureShowsWhy) {
    start();
    openAdd();
    grabbing({test::pictureWith(QSize(800, 600), {{test::qrCode(webLink), QPoint(60, 60)}})});
    control("scanScreenButton")->click();
    settle();
    // A screen without a code has its own message, distinct from the one for images.
    EXPECT_EQ(shownError(), QStringLiteral("На экране не найден QR-код с TOTP."));
    // No pictures at all counts as a failed screen grab.
    grabbing({});
    control("scanScreenButton")->click();
    settle();
    EXPECT_EQ(shownError(), QStringLiteral("Не удалось сделать снимок экрана."));
    EXPECT_TRUE(saved().empty());
}

// Needs a real X display (for example: xvfb-run with QT_QPA_PLATFORM=xcb).
TEST_F(ScreenTest, TheRealGrabReadsACodeShownOnAnXDisplay) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        GTEST_SKIP() << "no X display";
    }
    start();
    QLabel shown;
    // A frameless window kept on top at the top-left corner, so the real grab can see the code.
    shown.setPixmap(QPixmap::fromImage(test::qrCode(totpLinkFor("Screen", "sam"), 8)));
    shown.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    shown.move(0, 0);
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    // A short wait so the window has been painted before the screen is grabbed.
    QTest::qWait(200);
    openAdd();
    control("scanScreenButton")->click();
    settle();
    // On failure the shown error is printed to tell why the grab found no code.
    EXPECT_FALSE(editorOpen()) << shownError().toStdString();
    ASSERT_EQ(saved().size(), 1u);
    EXPECT_EQ(saved()[0].issuer, QStringLiteral("Screen"));
}

}  // namespace
}  // namespace kestrova
