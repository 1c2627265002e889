/*
 * Tests KeychainStore, which keeps every named byte value of one service in a single keychain item
 * as a JSON container, against an in-memory keychain backend. The cases cover creating the
 * container on first read and copying the legacy master-key item into it. They check the cache
 * shared by stores of the same service and backend, that a refused write changes neither keychain
 * nor cache, and how each backend failure is reported. Finally they pin the exact bytes of the
 * container and show that a malformed container fails every operation and is never overwritten.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "core/json/DecodingError.h"
#include "core/storage/StorageErrors.h"
#include "support/StorageFixtures.h"

namespace kestrova {
namespace {

using Op = MemoryKeychain::Operation;

const QString service = QStringLiteral("org.kestrova.tests");
// Name of the single item that holds the whole container.
const QString container = QStringLiteral("kestrova-secure-container-v1");
// The older separate master-key item; inside the container the key keeps the same name.
const QString legacy = QStringLiteral("vault-master-key-v1");

class KeychainStoreTest : public ::testing::Test {
protected:
    // Gives the container's values object; a missing item is reported through EXPECT_TRUE, and an
    // empty object is returned.
    QJsonObject storedValues() const {
        const auto item = backend->item(service, container);
        EXPECT_TRUE(item.has_value());
        return QJsonDocument::fromJson(item.value_or(QByteArray()))
            .object()
            .value(QStringLiteral("values"))
            .toObject();
    }

    std::shared_ptr<MemoryKeychain> backend = std::make_shared<MemoryKeychain>();
    // Every test of the fixture starts with this store on an empty backend.
    KeychainStore store{service, backend};
};

TEST_F(KeychainStoreTest, FirstReadCreatesAnEmptyContainer) {
    // Even a read of an absent name writes an empty container.
    EXPECT_EQ(store.data(QStringLiteral("anything")), std::nullopt);
    const auto item = backend->item(service, container);
    ASSERT_TRUE(item);
    const QJsonObject root = QJsonDocument::fromJson(*item).object();
    EXPECT_EQ(root.keys(), QStringList{QStringLiteral("values")});
    EXPECT_TRUE(root.value(QStringLiteral("values")).toObject().isEmpty());
}

TEST_F(KeychainStoreTest, LegacyMasterKeyIsMovedIntoTheContainerAndLeftInPlace) {
    const QByteArray key(32, '\x07');
    backend->putItem(service, legacy, key);
    EXPECT_EQ(store.data(legacy), key);
    // The legacy key is copied into the container as Base64.
    EXPECT_EQ(storedValues().value(legacy).toString(), QString::fromLatin1(key.toBase64()));
    // The old item is left in place.
    EXPECT_EQ(backend->item(service, legacy), key);
}

TEST_F(KeychainStoreTest, ValuesAreStoredAsBase64AndSharedByEveryStoreOfTheService) {
    // Nine bytes with a NUL and 0xff; the explicit length keeps the NUL from ending the array.
    const QByteArray binary("\x00\xff\x10 bytes", 9);
    store.set(binary, QStringLiteral("k"));
    EXPECT_EQ(storedValues().value(QStringLiteral("k")).toString(),
              QString::fromLatin1(binary.toBase64()));

    const int reads = backend->callCount(Op::find);
    KeychainStore second(service, backend);
    EXPECT_EQ(second.data(QStringLiteral("k")), binary);
    // A second store on the same service and backend reads from the cache, so the backend's find
    // count does not move.
    EXPECT_EQ(backend->callCount(Op::find), reads) << "the second store must use the cache";
}

TEST_F(KeychainStoreTest, ContainersAreSeparatePerServiceAndPerBackend) {
    store.set("a", QStringLiteral("k"));
    // Another service name has its own container.
    EXPECT_EQ(KeychainStore(QStringLiteral("other.service"), backend).data(QStringLiteral("k")),
              std::nullopt);
    // Another backend has its own cache and container even with the same service name.
    EXPECT_EQ(KeychainStore(service, std::make_shared<MemoryKeychain>()).data(QStringLiteral("k")),
              std::nullopt);
}

TEST_F(KeychainStoreTest, RemovingAnAbsentKeyKeepsTheOthers) {
    store.set("a", QStringLiteral("kept"));
    // Removing names that were never set neither throws nor disturbs other values.
    store.remove(QStringLiteral("never-set"));
    store.remove(QStringLiteral("kept-too"));
    EXPECT_EQ(store.data(QStringLiteral("kept")), QByteArray("a"));
    store.remove(QStringLiteral("kept"));
    EXPECT_EQ(store.data(QStringLiteral("kept")), std::nullopt);
    // The removal reached the keychain, as a new store shows.
    EXPECT_EQ(KeychainStore(service, backend).data(QStringLiteral("kept")), std::nullopt);
}

TEST_F(KeychainStoreTest, RefusedWriteKeepsTheKeychainAndTheCacheAsTheyWere) {
    store.set("old", QStringLiteral("k"));
    const KeychainResult refusal(KeychainStatus::failed,
                                 QStringLiteral("Cannot create an item in a locked collection"));
    // Every update is refused from here on, so changing the existing container fails.
    backend->failWith(Op::update, refusal);
    try {
        store.set("new", QStringLiteral("k"));
        FAIL() << "set must throw";
    } catch (const SecureStoreError& error) {
        // The keychain's own words are the detail the user reads.
        EXPECT_EQ(error, SecureStoreError::keychain(refusal));
        EXPECT_EQ(error.description(),
                  QStringLiteral(
                      "Ошибка хранилища ключей (Cannot create an item in a locked collection)."));
    }
    // Removal fails too while updates are refused.
    EXPECT_THROW(store.remove(QStringLiteral("k")), SecureStoreError);
    // The cache still gives the old value, not the value the refused set wanted.
    EXPECT_EQ(store.data(QStringLiteral("k")), QByteArray("old"));
    backend->clearFailures();
    // A new store reads the keychain itself: the item is unchanged as well.
    EXPECT_EQ(KeychainStore(service, backend).data(QStringLiteral("k")), QByteArray("old"));
}

// Each keychain failure on the first load surfaces with its status, and nothing is cached, so
// the next call after the keychain recovers reads it again.
TEST_F(KeychainStoreTest, FailuresOfTheFirstLoadSurfaceWithTheirStatus) {
    const struct {
        Op operation;
        KeychainStatus status;
        const char* detail;  // what the user reads when the keychain said nothing itself
    } cases[] = {{Op::find, KeychainStatus::locked, "связка ключей заблокирована"},
                 {Op::find, KeychainStatus::unavailable, "служба Secret Service недоступна"},
                 {Op::find, KeychainStatus::success, "сбой службы Secret Service"},
                 {Op::add, KeychainStatus::duplicateItem, "запись уже существует"},
                 {Op::update, KeychainStatus::failed, "сбой службы Secret Service"}};
    for (const auto& c : cases) {
        // A new backend and store for each case, so nothing is cached from before.
        auto fresh = std::make_shared<MemoryKeychain>();
        KeychainStore failing(service, fresh);
        // Only a status is injected, with no message, so the description falls back to the case's
        // detail.
        fresh->failWith(c.operation, c.status);
        try {
            failing.data(QStringLiteral("k"));
            ADD_FAILURE() << c.detail << " was not reported";
        } catch (const SecureStoreError& error) {
            EXPECT_EQ(error, SecureStoreError::keychain(c.status));
            EXPECT_EQ(
                error.description(),
                QStringLiteral("Ошибка хранилища ключей (%1).").arg(QString::fromUtf8(c.detail)));
        }
        fresh->clearFailures();
        // The same store now reads without error, so the failed first load left nothing cached.
        EXPECT_EQ(failing.data(QStringLiteral("k")), std::nullopt);
    }
}

// The stored form, byte for byte: {"values":{…}} with the names in sorted order, each value the
// padded standard Base64 of its bytes. A name is escaped as a JSON string, a lone surrogate
// included, so it reads back as the same text.
TEST_F(KeychainStoreTest, ContainerIsStoredInAFixedForm) {
    EXPECT_EQ(store.data(QStringLiteral("k")), std::nullopt);
    // The empty container in its exact form, with no spaces.
    EXPECT_EQ(backend->item(service, container), QByteArray(R"({"values":{}})"));

    // Holds a quote, Ж, a backslash, a newline, U+0001, DEL and a slash.
    const QString odd = QStringLiteral("\"Ж\\\n\x01\x7f/");
    const QString loneSurrogate = QString(QChar(0xD800)) + QLatin1Char('x');
    store.set(QByteArray("\xfb\xff", 2), legacy);
    store.set("A", QStringLiteral("k"));
    store.set("AB", QStringLiteral("K"));
    store.set(QByteArray(), QStringLiteral("empty"));
    store.set("ABC", odd);
    store.set("?", loneSurrogate);
    // Names in sorted order by UTF-16 code: '"' (0x22) < K < empty < k < vault… < U+D800. Quote,
    // backslash, newline and U+0001 are escaped; DEL, slash and Ж are written as they are. Values:
    // ABC→QUJD, AB→QUI=, A→QQ==, empty→"", ?→Pw==, FB FF→+/8=.
    const QByteArray expected =
        "{\"values\":{\"\\\"Ж\\\\\\n\\u0001\x7f/\":\"QUJD\",\"K\":\"QUI=\","
        "\"empty\":\"\",\"k\":\"QQ==\",\"vault-master-key-v1\":\"+/8=\","
        "\"\\ud800x\":\"Pw==\"}}";
    EXPECT_EQ(backend->item(service, container), expected);

    auto other = std::make_shared<MemoryKeychain>();
    other->putItem(service, container, expected);
    // A container written elsewhere reads back to the same names and bytes.
    KeychainStore reread(service, other);
    EXPECT_EQ(reread.data(legacy), QByteArray("\xfb\xff", 2));
    EXPECT_EQ(reread.data(QStringLiteral("empty")), QByteArray());
    EXPECT_EQ(reread.data(odd), QByteArray("ABC"));
    EXPECT_EQ(reread.data(loneSurrogate), QByteArray("?"));
    reread.remove(QStringLiteral("K"));
    QByteArray withoutK = expected;
    // Removing K drops only that pair; the rest stays byte for byte the same.
    withoutK.replace(R"("K":"QUI=",)", "");
    EXPECT_EQ(other->item(service, container), withoutK);
}

TEST_F(KeychainStoreTest, UndecodableContainerFailsEveryOperationAndIsNeverOverwritten) {
    const struct {
        QByteArray bytes;
        const char* reason;
        // The failing value's path, dot-separated; empty when the root itself is wrong.
        const char* path;
    } corrupt[] = {
        {"not json", "The given data was not valid JSON: illegal value", ""},
        {"[]", "Expected an object", ""},
        {"{}", "Missing key", "values"},
        {R"({"values":null})", "Unexpected null", "values"},
        {R"({"values":[]})", "Expected an object", "values"},
        {R"({"values":{"k":5}})", "Expected a string", "values.k"},
        {R"({"values":{"k":null}})", "Expected a string", "values.k"},
        // Base64: the standard alphabet, padding only at the end, nothing else in the text.
        {R"({"values":{"k":"@@@"}})", "Invalid Base64", "values.k"},
        {R"({"values":{"k":"-_-_"}})", "Invalid Base64", "values.k"},
        {R"({"values":{"k":"QUJD\n"}})", "Invalid Base64", "values.k"},
        {R"({"values":{"k":" QUJD"}})", "Invalid Base64", "values.k"},
        {R"({"values":{"k":"QU=D"}})", "Invalid Base64", "values.k"},
        {R"({"values":{"k":"QQ==QQ=="}})", "Invalid Base64", "values.k"},
        {R"({"values":{"k":"Q==="}})", "Invalid Base64", "values.k"},
        {R"({"values":{"k":"QUJD===="}})", "Invalid Base64", "values.k"},
        {R"({"values":{"ok":"QQ==","k":"QQ="}})", "Invalid Base64", "values.k"},
        {R"({"values":{"k":"QUJDé"}})", "Invalid Base64", "values.k"},
        {R"({"values":{"k":"QUJDЖ"}})", "Invalid Base64", "values.k"},
    };
    for (const auto& c : corrupt) {
        SCOPED_TRACE(c.bytes.toStdString());
        auto fresh = std::make_shared<MemoryKeychain>();
        // Each corrupt container is put straight into its own backend.
        fresh->putItem(service, container, c.bytes);
        KeychainStore broken(service, fresh);
        try {
            broken.data(QStringLiteral("k"));
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.reason(), QLatin1String(c.reason));
            EXPECT_EQ(error.codingPath(), QLatin1String(c.path));
        }
        // Writes fail as well, so a store never replaces a container it could not decode.
        EXPECT_THROW(broken.set("v", QStringLiteral("k")), DecodingError);
        EXPECT_THROW(broken.remove(QStringLiteral("k")), DecodingError);
        // After all three failures the item's bytes are unchanged.
        EXPECT_EQ(fresh->item(service, container), c.bytes);
    }
}

// Missing padding is accepted, as it always was.
TEST_F(KeychainStoreTest, UnpaddedBase64IsRead) {
    // "QQ" and "QUI" lack their padding; an empty string gives empty bytes.
    backend->putItem(service, container, R"({"values":{"a":"QQ","b":"QUI","c":""}})");
    EXPECT_EQ(store.data(QStringLiteral("a")), QByteArray("A"));
    EXPECT_EQ(store.data(QStringLiteral("b")), QByteArray("AB"));
    EXPECT_EQ(store.data(QStringLiteral("c")), QByteArray());
}

}  // namespace
}  // namespace kestrova
