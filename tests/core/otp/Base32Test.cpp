#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include <QRandomGenerator>

#include "core/otp/Base32.h"
#include "core/otp/Base32Ascii.h"
#include "core/otp/OTPErrors.h"

namespace kestrova {
namespace {

QByteArray bytes(std::initializer_list<unsigned char> values) {
    QByteArray result;
    for (unsigned char v : values) result.append(static_cast<char>(v));
    return result;
}

Base32Error decodeError(const QString& text) {
    try {
        Base32::decode(text);
    } catch (const Base32Error& error) {
        return error;
    }
    ADD_FAILURE() << "no error for " << text.toStdString();
    return Base32Error::emptySecret();
}

TEST(Base32Test, Rfc4648Vectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "MY"},
        {"fo", "MZXQ"},
        {"foo", "MZXW6"},
        {"foob", "MZXW6YQ"},
        {"fooba", "MZXW6YTB"},
        {"foobar", "MZXW6YTBOI"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(Base32::encode(QByteArray(plain)), QLatin1String(encoded)) << plain;
        if (*plain) {
            EXPECT_EQ(Base32::decode(QLatin1String(encoded)), QByteArray(plain)) << plain;
        }
    }
}

TEST(Base32Test, RandomBytesSurviveARoundTrip) {
    for (int length = 1; length < 80; ++length) {
        QByteArray data(length, Qt::Uninitialized);
        for (auto& c : data) c = static_cast<char>(QRandomGenerator::global()->bounded(256));
        EXPECT_EQ(Base32::decode(Base32::encode(data)), data) << length;
    }
}

// The code generator's ASCII fast path must agree with the full decoder on every input it takes,
// and refuse a key that does not fit its buffer. Plain letters mostly take the eight-letter steps,
// texts with separators the one-letter ones; lengths are drawn around each capacity so that keys
// just fitting and just too long are both common. The buffer is exactly its capacity, so that a
// write past it shows under AddressSanitizer.
TEST(Base32Test, AsciiFastPathAgreesWithTheFullDecoder) {
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567abcxyz");
    const QString withSeparators = letters + QStringLiteral(" -=\t\n");
    const std::size_t capacities[] = {5, 10, 32, 128};
    auto* random = QRandomGenerator::global();
    for (int round = 0; round < 4000; ++round) {
        const std::size_t capacity = capacities[round % 4];
        const QString& pool = round / 4 % 2 == 0 ? letters : withSeparators;
        QString text;
        const auto length = static_cast<int>(random->bounded(1, int(capacity * 8 / 5) + 12));
        for (int i = 0; i < length; ++i) text.append(pool[random->bounded(pool.size())]);

        std::vector<unsigned char> fast(capacity);
        const std::optional<std::size_t> taken = Base32::detail::decodeAscii(text, fast);
        if (Base32::normalize(text).isEmpty()) {
            EXPECT_FALSE(taken) << text.toStdString();
            continue;
        }
        const QByteArray expected = Base32::decode(text);
        if (expected.size() > qsizetype(capacity)) {
            EXPECT_FALSE(taken) << capacity << " bytes, " << text.toStdString();
            continue;
        }
        ASSERT_TRUE(taken) << capacity << " bytes, " << text.toStdString();
        ASSERT_EQ(QByteArray(reinterpret_cast<const char*>(fast.data()), qsizetype(*taken)),
                  expected)
            << text.toStdString();
    }
}

// Anything outside the alphabet sends the text to the full decoder, wherever it stands: at either
// end of an eight-letter group, in a shorter tail, and as code units whose low byte is a letter or
// punctuation (U+0141, U+0441, U+FF21).
TEST(Base32Test, AsciiFastPathRefusesWhatIsNotAPlainLetter) {
    const char16_t strangers[] = {u'1',  u'8',    u'@',      u'[',      u'`',     u'{',
                                  u'\0', u'\x7f', u'\u0141', u'\uff21', u'\u0441'};
    for (const int length : {8, 16, 26, 32, 192}) {
        for (const int position : {0, 7, 15, length - 1}) {
            if (position >= length) continue;
            for (const char16_t stranger : strangers) {
                QString text(length, QLatin1Char('A'));
                text[position] = QChar(stranger);
                std::array<unsigned char, 128> unused;
                EXPECT_FALSE(Base32::detail::decodeAscii(text, unused))
                    << "length " << length << ", U+" << std::hex << int(stranger) << " at "
                    << std::dec << position;
            }
        }
    }
}

TEST(Base32Test, DecodeForgivesCaseSeparatorsAndPaddingAnywhere) {
    const QByteArray expected = Base32::decode(QStringLiteral("JBSWY3DPEHPK3PXP"));
    for (const QString& variant :
         {QStringLiteral("jbsw y3dp-ehpk 3pxp"), QStringLiteral("JBSW=Y3DP=EHPK3PXP=="),
          QStringLiteral("\tjbsw\u00A0y3dp\u3000ehpk\n3pxp\r\n"),
          QStringLiteral("Jb-Sw-Y3-Dp-Eh-Pk-3p-Xp")}) {
        EXPECT_EQ(Base32::decode(variant), expected) << variant.toStdString();
    }
    EXPECT_EQ(expected.size(), 10);
}

TEST(Base32Test, NormalizeUsesFullUnicodeCaseMappingAndDropsOnlySeparators) {
    EXPECT_EQ(Base32::normalize(QStringLiteral("ab-c d=e")), QStringLiteral("ABCDE"));
    EXPECT_EQ(Base32::normalize(QStringLiteral("straße")), QStringLiteral("STRASSE"));
    EXPECT_EQ(Base32::normalize(QStringLiteral("я 0 1\u2028")), QStringLiteral("Я01"));
    EXPECT_EQ(Base32::normalize(QStringLiteral("a_b.c")), QStringLiteral("A_B.C"));
}

TEST(Base32Test, EmptyAfterNormalisationIsEmptySecret) {
    for (const QString& text : {QString(), QStringLiteral("   "), QStringLiteral("----"),
                                QStringLiteral("=="), QStringLiteral(" -=\n\u00A0")}) {
        EXPECT_EQ(decodeError(text), Base32Error::emptySecret()) << text.toStdString();
    }
    EXPECT_EQ(Base32Error::emptySecret().description(),
              QStringLiteral("Секрет не может быть пустым."));
}

TEST(Base32Test, InvalidCharacterIsTheFirstUserPerceivedCharacterUpperCased) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("ABC0DEF1"), QStringLiteral("0")},
        {QStringLiteral("abc1"), QStringLiteral("1")},
        {QStringLiteral("ABя"), QStringLiteral("Я")},
        {QStringLiteral("ABCé"), QStringLiteral("É")},
        {QStringLiteral("ABCe\u0301D"),
         QStringLiteral("E\u0301")},  // a letter with a combining mark
        {QStringLiteral("AB\U0001F600"), QStringLiteral("\U0001F600")},
        {QStringLiteral("AB\U0001F44D\U0001F3FD"), QStringLiteral("\U0001F44D\U0001F3FD")},
    };
    for (const auto& [text, character] : cases) {
        const Base32Error error = decodeError(text);
        EXPECT_EQ(error.code(), Base32Error::Code::invalidCharacter) << text.toStdString();
        EXPECT_EQ(error.character(), character) << text.toStdString();
        EXPECT_EQ(error.description(), QStringLiteral("Недопустимый символ Base32: ") + character);
    }
}

TEST(Base32Test, LengthsAndTrailingBits) {
    EXPECT_TRUE(Base32::decode(QStringLiteral("A")).isEmpty());
    EXPECT_EQ(Base32::decode(QStringLiteral("AB")).size(), 1);
    EXPECT_EQ(Base32::decode(QString(16, QLatin1Char('A'))).size(), 10);
    EXPECT_EQ(Base32::decode(QString(32, QLatin1Char('Z'))).size(), 20);
    // "MY" carries 10 bits, the last 2 unused: "MZ", "M2" and "M3" differ only there.
    const QByteArray f = bytes({0x66});
    for (const char* text : {"MY", "MZ", "M2", "M3"}) {
        EXPECT_EQ(Base32::decode(QLatin1String(text)), f) << text;
    }
}

}  // namespace
}  // namespace kestrova
