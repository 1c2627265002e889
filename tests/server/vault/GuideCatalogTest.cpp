/*
 * Checks the guide catalog from two sides. The built-in set that GET guides answers must decode
 * with the client's GuidesResponse reader and meet per-guide rules. A catalog file named in the
 * harness settings must either replace that set or, when malformed or absent, make
 * GuideCatalog::load throw a GuideFileError. Two helpers judge the built-in guides: one matches a
 * brand key against BrandTable's list, and one looks for Cyrillic letters. A third helper writes
 * content under one fixed file name, so each write replaces the last.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include "core/api/VaultBodiesJson.h"
#include "core/catalog/BrandTable.h"
#include "server/vault/VaultHarness.h"
#include "vault/GuideCatalog.h"
#include "vault/GuideFileError.h"

namespace kestrova::test {
namespace {

// Scans BrandTable::brands() and is true only when some brand's key equals the text exactly, so an
// empty or differently cased key counts as unknown.
bool knownBrand(const QString& key) {
    for (const BrandTable::Brand& brand : BrandTable::brands()) {
        if (key == QLatin1String(brand.key)) return true;
    }
    return false;
}

// True as soon as one character is in the Cyrillic script; an empty text, or one of only Latin
// letters, digits and punctuation, gives false.
bool hasCyrillic(const QString& text) {
    for (const QChar c : text) {
        if (c.script() == QChar::Script_Cyrillic) return true;
    }
    return false;
}

// The built-in set is what a fresh service publishes: the client must read it, and every guide
// must be one the client can show with its brand and a working help link.
TEST(GuideCatalog, TheBuiltInSetDecodesWithTheClientsReader) {
    VaultHarness vault;
    const auto answer = vault.call("GET", "guides", {}, {});
    ASSERT_EQ(answer.status, 200);
    const std::vector<SetupGuide> guides = json::decode<GuidesResponse>(answer.body).guides;
    EXPECT_GE(guides.size(), 12u);
    // Ids seen so far, so that a second guide with the same id fails the check below.
    QSet<QString> ids;
    for (const SetupGuide& guide : guides) {
        SCOPED_TRACE(guide.id.toStdString());
        EXPECT_FALSE(ids.contains(guide.id));
        ids.insert(guide.id);
        EXPECT_TRUE(knownBrand(guide.brandKey)) << guide.brandKey.toStdString();
        EXPECT_TRUE(hasCyrillic(guide.title) && hasCyrillic(guide.summary));
        EXPECT_FALSE(guide.section.isEmpty() || guide.serviceName.isEmpty());
        // A relative link has an empty scheme, so only an absolute https address passes.
        EXPECT_EQ(QUrl(guide.sourceUrl).scheme(), QStringLiteral("https"));
        EXPECT_GE(guide.steps.size(), 3u);
        EXPECT_LE(guide.steps.size(), 5u);
        for (const SetupGuideStep& step : guide.steps) {
            EXPECT_TRUE(hasCyrillic(step.title) && hasCyrillic(step.text));
        }
    }
}

// Always writes guides.json in the given folder and truncates it, so each call replaces what the
// previous one wrote and returns the same path; a failed open is recorded as a test failure, but
// the path is still returned.
QString writeFile(const QTemporaryDir& dir, const QByteArray& content) {
    const QString path = dir.filePath(QStringLiteral("guides.json"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    return path;
}

// One minimal guide with every field filled; the bad files below are made from it by repeating it,
// changing its link or dropping its fields.
const QByteArray oneGuide =
    R"({"id":"own","title":"Своя","serviceName":"Own","brandKey":"own","section":"S",)"
    R"("summary":"x","sourceUrl":"https://example.org/2fa","steps":[{"title":"1","text":"t"}]})";

TEST(GuideCatalog, AnOperatorsFileReplacesTheSetAndABadOneStopsTheStart) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, "{\"guides\":[" + oneGuide + "]}");
    // The file's path goes into the service settings, so its single guide is all the service
    // answers.
    VaultHarness vault(QByteArray(32, '\x17'), path);
    const auto guides = json::decode<GuidesResponse>(vault.call("GET", "guides").body).guides;
    ASSERT_EQ(guides.size(), 1u);
    EXPECT_EQ(guides[0].id, QStringLiteral("own"));

    QByteArray relative = oneGuide;
    relative.replace("https://example.org/2fa", "/2fa");
    // Each entry breaks one rule: a repeated id, a link with no https scheme, a guide lacking its
    // fields, cut-off JSON, and a top-level array instead of an object.
    const QByteArray bad[] = {
        "{\"guides\":[" + oneGuide + "," + oneGuide + "]}",  // one id twice
        "{\"guides\":[" + relative + "]}",
        R"({"guides":[{"id":"x"}]})",
        "{\"guides\":",
        "[]",
    };
    for (const QByteArray& content : bad) {
        SCOPED_TRACE(content.constData());
        const QString file = writeFile(dir, content);
        try {
            server::GuideCatalog::load(file);
            ADD_FAILURE() << "loaded";
        } catch (const server::GuideFileError& error) {
            // The error text must contain the path, so an operator can tell which file stopped the
            // start.
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(file));
        }
    }
    // A file that does not exist is refused with the same error type.
    EXPECT_THROW(server::GuideCatalog::load(dir.filePath(QStringLiteral("missing.json"))),
                 server::GuideFileError);
}

}  // namespace
}  // namespace kestrova::test
