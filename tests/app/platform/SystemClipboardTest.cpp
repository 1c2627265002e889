#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "app/platform/SystemClipboard.h"

namespace kestrova {
namespace {

// The desktop's clipboard (offscreen here): a copied secret carries both the plain text and the
// hint that keeps it out of clipboard managers' history.
TEST(SystemClipboardTest, ASecretTravelsAsPlainTextWithThePasswordManagerHint) {
    SystemClipboard clipboard;
    clipboard.setSecretText(QStringLiteral("123456"));

    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), QStringLiteral("123456"));
    EXPECT_EQ(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArrayLiteral("secret"));
    EXPECT_EQ(clipboard.text(), QStringLiteral("123456"));

    QGuiApplication::clipboard()->setText(QStringLiteral("copied elsewhere"));
    EXPECT_EQ(clipboard.text(), QStringLiteral("copied elsewhere"));

    clipboard.clear();
    EXPECT_EQ(clipboard.text(), std::nullopt);
}

}  // namespace
}  // namespace kestrova
