/*
 * Tests for the guides section: the pure search filter, the check on which help addresses may
 * reach the browser, the icon lookup order, and the live GuidesView driven through WindowHarness
 * against the loopback service. Free helpers build SetupGuide values, step JSON objects and PNG
 * bytes. The fixture scripts the service first (one screenshot answer and a two-guide listing),
 * then start() runs the window, openSection() switches the store's main section, and rows and
 * dialogs are found by object name. Tests therefore call serveGuides(), start() and openSection()
 * in that order, and wait with qWaitFor for the asynchronous listing and screenshots.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QBuffer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "ui/UiHarness.h"
#include "ui/brand/BrandLogo.h"
#include "ui/guides/GuideDetailsDialog.h"
#include "ui/guides/GuideIcon.h"
#include "ui/guides/GuidesView.h"

namespace kestrova {
namespace {

// Summary and source URL are fixed for every guide, so the "кратко" search case below can show
// that a summary match is not enough; the brand key defaults to empty.
SetupGuide guide(QString id, QString title, QString serviceName, QString brandKey = {}) {
    SetupGuide result;
    result.id = std::move(id);
    result.title = std::move(title);
    result.serviceName = std::move(serviceName);
    result.brandKey = std::move(brandKey);
    result.summary = QStringLiteral("Кратко.");
    result.sourceUrl = QStringLiteral("https://help.example.org/");
    return result;
}

// The guides' ids, joined by commas.
QString ids(const std::vector<SetupGuide>& guides) {
    QStringList result;
    for (const SetupGuide& g : guides) result << g.id;
    return result.join(QLatin1Char(','));
}

// The text is derived from the title, and "screenshotUrl" is inserted only when a shot is given,
// so a nullopt step carries no key at all and its block is expected to have no screenshot area.
QJsonObject step(const QString& title, const std::optional<QString>& shot) {
    QJsonObject object{{QStringLiteral("title"), title},
                       {QStringLiteral("text"), title + QStringLiteral(": подробности")}};
    if (shot) object.insert(QStringLiteral("screenshotUrl"), *shot);
    return object;
}

// Encodes a solid image of the given size as PNG bytes; the 40×20 size served below is checked
// again as the displayed pixmap's size.
QByteArray png(const QSize& size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Traced cases: an empty search keeps all four in input order; "git" hits gh through serviceName
// "GitHub" and lab through title "Коды для GitLab"; "lab" hits only lab; a space hits the two
// titles that contain spaces, while "Почта"/"Mail" and "Банк"/"OneWord" have none.
TEST(GuidesFilterTest, MatchesTitleOrServiceNameIgnoringCaseInReceivedOrder) {
    const std::vector<SetupGuide> guides{
        guide(QStringLiteral("gh"), QStringLiteral("Двухфакторная защита"),
              QStringLiteral("GitHub")),
        guide(QStringLiteral("mail"), QStringLiteral("Почта"), QStringLiteral("Mail")),
        guide(QStringLiteral("lab"), QStringLiteral("Коды для GitLab"), QStringLiteral("Lab")),
        guide(QStringLiteral("solid"), QStringLiteral("Банк"), QStringLiteral("OneWord")),
    };
    const struct {
        QString search;
        const char* expected;
    } cases[] = {
        {QString(), "gh,mail,lab,solid"},
        {QStringLiteral("git"), "gh,lab"},
        {QStringLiteral("GIT"), "gh,lab"},
        {QStringLiteral("пОЧТ"), "mail"},
        // A space is a character like any other: only names holding one match.
        {QStringLiteral(" "), "gh,lab"},
        {QStringLiteral("кратко"), ""},  // the summary is not searched
        {QStringLiteral("lab"), "lab"},
    };
    // The search text is streamed with a failure so the failing case can be told apart.
    for (const auto& c : cases) {
        EXPECT_EQ(ids(GuidesView::filtered(guides, c.search)), QLatin1String(c.expected))
            << c.search.toStdString();
    }
}

// The cases show that the scheme is matched without regard to case, an https address with no host
// is refused, and relative paths, other schemes and the empty string never open.
TEST(GuideDetailsDialogUrlTest, OnlyWebAddressesGoToTheBrowser) {
    const struct {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://help.example.org/2fa?lang=ru", true},
        {"HTTP://help.example.org/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:help@example.org", false},
        {"ftp://help.example.org/", false},
        {"https://", false},
        {"/relative/help", false},
        {"not a url", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GuideDetailsDialog::helpUrl(QString::fromUtf8(c.url)).has_value(), c.opens)
            << c.url;
    }
}

// The brand key wins when it names a known logo, even over an unrelated service name; an unknown
// key falls back to the service name, and when that yields no image either, the first letter of
// the service name is used.
TEST(GuideIconTest, BrandKeyThenServiceNameThenTheLetter) {
    EXPECT_EQ(
        GuideIcon::lookupName(guide({}, {}, QStringLiteral("Что-то"), QStringLiteral("github"))),
        QStringLiteral("github"));
    const SetupGuide byService =
        guide({}, {}, QStringLiteral("GitHub"), QStringLiteral("no-such-brand"));
    EXPECT_EQ(GuideIcon::lookupName(byService), QStringLiteral("GitHub"));
    EXPECT_FALSE(BrandLogo::image(GuideIcon::lookupName(byService)).isNull());
    const SetupGuide neither =
        guide({}, {}, QStringLiteral("Неведомый сервис"), QStringLiteral("no-such-brand"));
    EXPECT_TRUE(BrandLogo::image(GuideIcon::lookupName(neither)).isNull());
    EXPECT_EQ(BrandLogo::fallbackLetter(neither.serviceName), QStringLiteral("Н"));
}

// The guides section over the loopback service, which also serves the screenshots.
class GuidesViewTest : public test::WindowHarness {
protected:
    // Resolves a relative path against the loopback base URL, so screenshot addresses point at the
    // same scripted server.
    QString served(const QString& path) const {
        return harness.service.baseURL().resolved(QUrl(path)).toString();
    }
    // Only "shots/1.png" gets a scripted answer, so "shots/missing.png" is expected to fail. The
    // mail guide's source is a file address, which the help button must refuse.
    void serveGuides() {
        harness.service.server().enqueue(
            "GET", QStringLiteral("shots/1.png"),
            test::ScriptedAnswer::bytes(200, png({40, 20}), "image/png"));
        harness.service.setGuides(QJsonArray{
            QJsonObject{
                {QStringLiteral("id"), QStringLiteral("github")},
                {QStringLiteral("title"), QStringLiteral("Защита аккаунта")},
                {QStringLiteral("serviceName"), QStringLiteral("GitHub")},
                {QStringLiteral("brandKey"), QStringLiteral("github")},
                {QStringLiteral("section"), QStringLiteral("Разработка")},
                {QStringLiteral("summary"), QStringLiteral("Коды для GitHub.")},
                {QStringLiteral("sourceUrl"), QStringLiteral("https://docs.example.org/2fa")},
                {QStringLiteral("steps"),
                 QJsonArray{step(QStringLiteral("Откройте настройки"),
                                 served(QStringLiteral("shots/1.png"))),
                            step(QStringLiteral("Включите защиту"),
                                 served(QStringLiteral("shots/missing.png"))),
                            step(QStringLiteral("Сохраните коды"), std::nullopt)}}},
            QJsonObject{{QStringLiteral("id"), QStringLiteral("mail")},
                        {QStringLiteral("title"), QStringLiteral("Почта")},
                        {QStringLiteral("serviceName"), QStringLiteral("Mail")},
                        {QStringLiteral("brandKey"), QStringLiteral("mail")},
                        {QStringLiteral("section"), QStringLiteral("Почта")},
                        {QStringLiteral("summary"), QStringLiteral("Коды для почты.")},
                        {QStringLiteral("sourceUrl"), QStringLiteral("file:///etc/passwd")},
                        {QStringLiteral("steps"), QJsonArray{}}}});
    }
    // The view is reached through the store's section switch, as a user would reach it, rather
    // than by building it directly.
    GuidesView* openSection() {
        store->setMainSection(MainSection::guides);
        return content().guides();
    }
    // The progress bar's visibility stands for "the listing has not arrived yet"; it is expected
    // to stay up after a failed decode as well.
    static bool waiting(GuidesView* view) {
        return view->findChild<QProgressBar*>(QStringLiteral("guidesProgress"))->isVisible();
    }
    // Returns nullptr when no row exists for the id, for example when the search has filtered it
    // out; otherwise the click is expected to open the details dialog synchronously.
    GuideDetailsDialog* openGuide(GuidesView* view, const QString& id) {
        auto* row = view->findChild<QPushButton*>(QStringLiteral("guideRow_") + id);
        if (!row) return nullptr;
        row->click();
        return view->details();
    }
};

TEST_F(GuidesViewTest, TheListSearchesAndARowOpensItsNumberedSteps) {
    serveGuides();
    start();
    GuidesView* view = openSection();
    // Checked before the wait, so the progress bar is shown as soon as the section opens and
    // before the listing answer is processed.
    EXPECT_TRUE(waiting(view));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->guides().size() == 2; }));
    EXPECT_FALSE(waiting(view));

    // Setting the text is expected to refilter at once: no wait is made before checking the shown
    // guides and the row list.
    view->findChild<QLineEdit*>(QStringLiteral("guideSearch"))->setText(QStringLiteral("GIT"));
    EXPECT_EQ(ids(view->shownGuides()), QStringLiteral("github"));
    EXPECT_EQ(view->findChild<QPushButton*>(QStringLiteral("guideRow_mail")), nullptr);

    GuideDetailsDialog* details = openGuide(view, QStringLiteral("github"));
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->isVisible());
    EXPECT_EQ(details->findChild<QLabel*>(QStringLiteral("guideTitle"))->text(),
              QStringLiteral("Защита аккаунта"));
    // Each of the three steps gets its own block, numbered from 1 in listing order.
    for (int n = 1; n <= 3; ++n) {
        auto* block = details->findChild<QWidget*>(QStringLiteral("guideStep%1").arg(n));
        ASSERT_NE(block, nullptr) << n;
        EXPECT_EQ(block->findChild<QLabel*>(QStringLiteral("stepNumber"))->text(),
                  QString::number(n));
    }
    // The first picture arrives in place of its progress indicator; the second, missing on the
    // service, leaves nothing; the third step never had a picture.
    const auto area = [&](int n) {
        return details->findChild<QWidget*>(QStringLiteral("guideStep%1").arg(n))
            ->findChild<QWidget*>(QStringLiteral("stepScreenshot"));
    };
    // The screenshots load asynchronously: the first is done once its image label exists, and the
    // second once its area has been hidden after the failed request.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return area(1)->findChild<QLabel*>(QStringLiteral("screenshotImage")) &&
               area(2)->isHidden();
    }));
    EXPECT_EQ(area(1)->findChild<QLabel*>(QStringLiteral("screenshotImage"))->pixmap().size(),
              QSize(40, 20));
    // The progress indicator is removed, not merely hidden, once the picture replaces it.
    EXPECT_EQ(area(1)->findChild<QProgressBar*>(), nullptr);
    EXPECT_EQ(area(3), nullptr);
    // A missing screenshot does not raise a store error.
    EXPECT_EQ(store->errorMessage(), std::nullopt);

    details->findChild<QPushButton*>(QStringLiteral("closeGuideButton"))->click();
    // Closing the dialog also clears the view's pointer to it.
    EXPECT_EQ(view->details(), nullptr);
}

TEST_F(GuidesViewTest, TheHelpButtonOpensOnlyAWebPage) {
    serveGuides();
    start();
    GuidesView* view = openSection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->guides().size() == 2; }));
    // The github guide's https source is opened; the mail guide's file address opens nothing, so
    // its expected list is empty.
    for (const auto& [id, expected] :
         {std::pair{QStringLiteral("github"),
                    QStringList{QStringLiteral("https://docs.example.org/2fa")}},
          std::pair{QStringLiteral("mail"), QStringList{}}}) {
        GuideDetailsDialog* details = openGuide(view, id);
        ASSERT_NE(details, nullptr);
        // The dialog asks the loopback service for its screenshots; their answers arrive before
        // it closes, so no request is left in flight when the test ends.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const auto bars = details->findChildren<QProgressBar*>();
            return std::none_of(bars.cbegin(), bars.cend(),
                                [](const QProgressBar* bar) { return bar->isVisible(); });
        }));
        QStringList opened;
        // Replacing the opener records the address instead of starting a real browser.
        details->setUrlOpener([&](const QUrl& url) {
            opened << url.toString();
            return true;
        });
        details->findChild<QPushButton*>(QStringLiteral("openHelpButton"))->click();
        EXPECT_EQ(opened, expected) << id.toStdString();
        // Rejecting closes this dialog before the next guide opens its own.
        details->reject();
    }
}

// The listing without a title fails to decode: an error alert appears, no guides are stored and
// the progress bar stays visible.
TEST_F(GuidesViewTest, AListingThatDoesNotDecodeKeepsWaitingAndShowsTheError) {
    // A guide without its title spoils the whole listing.
    harness.service.setGuides(QJsonArray{
        QJsonObject{{QStringLiteral("id"), QStringLiteral("broken")},
                    {QStringLiteral("serviceName"), QStringLiteral("Broken")},
                    {QStringLiteral("brandKey"), QStringLiteral("broken")},
                    {QStringLiteral("section"), QStringLiteral("—")},
                    {QStringLiteral("summary"), QStringLiteral("—")},
                    {QStringLiteral("sourceUrl"), QStringLiteral("https://example.org/")},
                    {QStringLiteral("steps"), QJsonArray{}}}});
    start();
    GuidesView* view = openSection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->errorMessage().has_value(); }));
    EXPECT_NE(content().errorAlert(), nullptr);
    EXPECT_TRUE(view->guides().empty());
    EXPECT_TRUE(waiting(view));
}

}  // namespace
}  // namespace kestrova
