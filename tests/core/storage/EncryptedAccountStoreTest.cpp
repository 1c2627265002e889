/*
 * Tests the encrypted account store against a real temporary folder and an in-memory keychain.
 * Each test builds stores through the fixture, drives their load and save tasks to completion with
 * await, then inspects the vault file, the other files in its folder and the keychain's call
 * counts. The tests cover the sealed layout (nonce, ciphertext, tag), the 0600 mode, and that a
 * load never alters a damaged or foreign vault. They also check that a vault the store did not
 * read, or that changed behind it, is kept aside as a timestamped copy before it is replaced.
 * Other cases refuse a second store on the vault in this process or another, and use scoped
 * system-call hooks to inject file-system faults that must leave the previous vault whole.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <QProcess>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>
#include <functional>

#include "core/crypto/AesGcm.h"
#include "core/crypto/CryptoError.h"
#include "core/errors/FileError.h"
#include "core/json/DecodingError.h"
#include "core/json/Json.h"
#include "core/otp/AccountJson.h"
#include "core/storage/EncryptedAccountStore.h"
#include "core/storage/StorageErrors.h"
#include "support/AwaitTask.h"
#include "support/FileSystemFaults.h"
#include "support/SampleAccounts.h"
#include "support/StorageFixtures.h"

namespace kestrova {
namespace {

using test::await;
using test::sampleAccounts;
using Op = MemoryKeychain::Operation;

// Keychain entry of the 32-byte master key; tests read it to check the key, and overwrite or
// remove it to act as a reset keychain.
const QString keyName = QStringLiteral("vault-master-key-v1");

// Gives an empty array when the file cannot be opened, so a missing file reads as empty instead of
// stopping the test.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // ASSERT_TRUE in a void helper only returns from the helper: the test is marked failed but the
    // caller goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class EncryptedAccountStoreTest : public ::testing::Test {
public:
    // Each call makes a new store on the same path and the fixture's one keychain, which is how
    // tests act out a second window or a restart.
    EncryptedAccountStore newStore() { return EncryptedAccountStore(path, setup.keychain); }

    // The names in the vault's folder other than the vault itself.
    QStringList neighbours() const {
        // Hidden is included so dot-named leftovers, such as a half-written temporary file, are
        // counted too.
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        names.removeAll(QStringLiteral("vault-v1.enc"));
        // The lock file may stay beside the vault while stores live, so it is not counted as a
        // leftover.
        names.removeAll(QStringLiteral("vault-v1.enc.lock"));
        return names;
    }
    QStringList keptAside() const {
        // Only names with the kept-aside suffix match; leftovers of other kinds are not counted
        // here.
        return QDir(folder).entryList({QStringLiteral("vault-v1.enc.unreadable-*")}, QDir::Files);
    }

    QTemporaryDir temporary;
    // The folder lies two levels below the temporary directory and does not exist at first, so the
    // first save has to create it.
    QString folder = temporary.filePath(QStringLiteral("data/Kestrova"));
    QString path = folder + QStringLiteral("/vault-v1.enc");
    test::MemoryKeychainSetup setup;
};

TEST_F(EncryptedAccountStoreTest, WithoutAFileLoadingGivesNothingAndLeavesTheKeychainAlone) {
    auto store = newStore();
    EXPECT_TRUE(await(store.loadAccounts()).empty());
    // With no file there is nothing to open, so the store must neither look up nor create the
    // master key just to give an empty list.
    EXPECT_EQ(setup.backend->callCount(Op::find), 0);
    EXPECT_EQ(setup.backend->callCount(Op::add), 0);
}

TEST_F(EncryptedAccountStoreTest, DefaultLocationIsTheVaultFileInTheUsersDataFolder) {
    EXPECT_TRUE(EncryptedAccountStore::defaultFilePath().endsWith(
        QStringLiteral("/Kestrova/vault-v1.enc")));
    // A nullopt path makes the store use the default location.
    EXPECT_EQ(EncryptedAccountStore(std::nullopt, setup.keychain).filePath(),
              EncryptedAccountStore::defaultFilePath());
}

TEST_F(EncryptedAccountStoreTest, EmptyListIsNonceTwoBytesAndTagInAPrivateFile) {
    auto store = newStore();
    await(store.saveAccounts({}));
    const QByteArray sealed = readFile(path);
    // 12 bytes of nonce, 2 bytes of ciphertext for "[]" (GCM keeps the plaintext length) and a
    // 16-byte tag: 30 in all.
    ASSERT_EQ(sealed.size(), 12 + 2 + 16);
    const auto key = setup.keychain->data(keyName);
    ASSERT_TRUE(key);
    // The first save creates the key, 32 bytes long.
    EXPECT_EQ(key->size(), 32);
    EXPECT_EQ(crypto::AesGcm::open(*key, sealed), QByteArray("[]"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // Masking with 0777 keeps only the permission bits, dropping the file-type bits of st_mode.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(EncryptedAccountStoreTest, SavedAccountsLoadEqualWithDatesInWholeSeconds) {
    auto accounts = sampleAccounts(3);
    // 750 ms makes this date fall between seconds; the loaded date is expected in whole seconds,
    // so the milliseconds are taken off again before the comparison.
    accounts[1].updatedAt = accounts[1].updatedAt.addMSecs(750);
    accounts[2].favorite = true;
    {
        auto store = newStore();
        await(store.saveAccounts(accounts));
        const QByteArray first = readFile(path);
        await(store.saveAccounts(accounts));
        EXPECT_NE(readFile(path), first) << "every save takes a fresh nonce";
    }

    const auto loaded = await(newStore().loadAccounts());
    accounts[1].updatedAt = accounts[1].updatedAt.addMSecs(-750);
    EXPECT_EQ(loaded, accounts);
    // Neither save may leave a temporary or kept-aside file: the second save replaces the store's
    // own file.
    EXPECT_TRUE(neighbours().isEmpty());
}

TEST_F(EncryptedAccountStoreTest, LaterSavesUseTheKeyReadOnceAndNeverTheKeychainAgain) {
    // This store creates the key; the next one reads it while loading.
    await(newStore().saveAccounts(sampleAccounts(1)));
    auto store = newStore();
    await(store.loadAccounts());
    setup.backend->failWith(
        Op::find, KeychainStatus::locked);  // the keychain is cached; nothing may reach it
    // Had the save gone to the keychain, the injected locked failure would have thrown here.
    await(store.saveAccounts(sampleAccounts(2)));
    EXPECT_EQ(await(store.loadAccounts()).size(), 2u);
}

TEST_F(EncryptedAccountStoreTest, SessionIsKeptInTheContainerBesideTheKey) {
    auto store = newStore();
    // Before anything is saved there is no session.
    EXPECT_EQ(await(store.loadSession()), std::nullopt);
    await(store.saveAccounts({}));
    const AuthSession session{QStringLiteral("access"), QStringLiteral("refresh"),
                              QStringLiteral("user@example.com")};
    await(store.saveSession(session));
    // A new store sees the session, so it lives in the keychain and not only in the first store's
    // memory.
    EXPECT_EQ(await(newStore().loadSession()), session);
    const AuthSession noEmail{QStringLiteral("a2"), QStringLiteral("r2"), std::nullopt};
    await(store.saveSession(noEmail));
    EXPECT_EQ(await(store.loadSession()), noEmail);
    await(store.clearSession());
    EXPECT_EQ(await(store.loadSession()), std::nullopt);
    // Clearing the session removes only the session entry; the master key stays.
    EXPECT_TRUE(setup.keychain->data(keyName).has_value());

    // A session entry with only an access token must fail to decode instead of reading as no
    // session.
    setup.keychain->set("{\"accessToken\":\"only\"}", QStringLiteral("native-session-v1"));
    EXPECT_THROW(await(store.loadSession()), DecodingError);
}

// Every damaged or foreign vault fails to load with the cryptographic error, and the load
// leaves the file exactly as it was.
TEST_F(EncryptedAccountStoreTest, TamperedVaultFailsAndStaysUntouched) {
    await(newStore().saveAccounts(sampleAccounts(1)));
    const QByteArray original = readFile(path);
    const qsizetype size = original.size();

    struct Case {
        std::string name;
        QByteArray bytes;
        crypto::CryptoError::Code expected;
    };
    std::vector<Case> cases;
    // One case per prefix of the file. Below 28 bytes (12 of nonce plus 16 of tag) there is no
    // room for both, hence dataTooShort; from 28 bytes on, the tag check fails.
    for (qsizetype length = 0; length < size; ++length) {
        cases.push_back({"truncated to " + std::to_string(length), original.left(length),
                         length < 28 ? crypto::CryptoError::Code::dataTooShort
                                     : crypto::CryptoError::Code::authenticationFailed});
    }
    for (const qsizetype at :
         {qsizetype(0), qsizetype(11), qsizetype(12), size / 2, size - 16, size - 1}) {
        QByteArray flipped = original;
        // Flips the lowest bit of that byte only, so the length stays the same.
        flipped[at] = static_cast<char>(flipped[at] ^ 0x01);
        cases.push_back({"bit flipped at " + std::to_string(at), flipped,
                         crypto::CryptoError::Code::authenticationFailed});
    }
    // One extra byte at the end moves where the tag is read from, so authentication fails.
    cases.push_back({"byte appended", original + QByteArray(1, '\0'),
                     crypto::CryptoError::Code::authenticationFailed});

    for (const Case& c : cases) {
        writeFile(path, c.bytes);
        try {
            // A new store for each case, so nothing read or cached by an earlier case plays a
            // part.
            await(newStore().loadAccounts());
            // ADD_FAILURE and not FAIL, so the file check below and the remaining cases still run.
            ADD_FAILURE() << c.name << " loaded";
        } catch (const crypto::CryptoError& error) {
            EXPECT_EQ(error.code(), c.expected) << c.name;
        }
        // The failed load must leave the bytes on disk as they were.
        EXPECT_EQ(readFile(path), c.bytes) << c.name;
    }

    writeFile(path, original);
    // A well-formed key of the right size that did not seal this vault.
    setup.keychain->set(QByteArray(32, 'w'), keyName);
    EXPECT_THROW(await(newStore().loadAccounts()), crypto::CryptoError) << "wrong key";
    EXPECT_EQ(readFile(path), original);
}

// A vault this store could not read, or never read, is kept aside before it is replaced, so a
// reset or unreachable keychain cannot destroy the codes.
TEST_F(EncryptedAccountStoreTest, UnreadVaultIsKeptAsideBeforeItIsReplaced) {
    struct Case {
        const char* name;
        std::function<void(EncryptedAccountStoreTest&)> damage;  // after a good vault was saved
        std::function<void(EncryptedAccountStore&)> load;
        // Whether exactly one kept-aside copy is expected after the two saves.
        bool keptAside;
    };
    // Only the type of `expected` is used: decltype hands EXPECT_THROW the exception type, and the
    // value itself is never read.
    const auto failingLoad = [](auto expected) {
        return [](EncryptedAccountStore& store) {
            EXPECT_THROW(await(store.loadAccounts()), decltype(expected));
        };
    };
    const Case cases[] = {
        {"key missing", [](auto& t) { t.setup.keychain->remove(keyName); },
         failingLoad(SecureStoreError::missingMasterKey()), true},
        {"authentication fails",
         [](auto& t) { t.setup.keychain->set(QByteArray(32, 'x'), keyName); },
         failingLoad(crypto::CryptoError(crypto::CryptoError::Code::authenticationFailed)), true},
        {"content does not decode",
         [](auto& t) {
             // Sealed with the real key, so authentication passes and only the JSON decoding
             // fails.
             writeFile(t.path, crypto::AesGcm::seal(*t.setup.keychain->data(keyName),
                                                    "{\"not\":\"a list\"}"));
         },
         failingLoad(DecodingError(QString(), QString())), true},
        {"never loaded", [](auto&) {}, [](EncryptedAccountStore&) {}, true},
        {"loaded", [](auto&) {},
         [](EncryptedAccountStore& store) { EXPECT_EQ(await(store.loadAccounts()).size(), 2u); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty folder and a new keychain, so no key or copy from an
        // earlier case carries over.
        QDir(folder).removeRecursively();
        setup = test::MemoryKeychainSetup();
        // This save creates the master key in the new keychain.
        await(newStore().saveAccounts(sampleAccounts(2)));
        c.damage(*this);
        const QByteArray before = readFile(path);

        auto store = newStore();
        c.load(store);
        // The first save may keep the old vault aside; by the second, the file is the store's own,
        // so at most one copy appears.
        await(store.saveAccounts(sampleAccounts(3)));
        await(store.saveAccounts(sampleAccounts(4)));

        // Whatever the load did, the store reads back what it last wrote.
        EXPECT_EQ(await(store.loadAccounts()), sampleAccounts(4));
        const QStringList aside = keptAside();
        ASSERT_EQ(aside.size(), c.keptAside ? 1 : 0);
        if (c.keptAside) {
            EXPECT_EQ(readFile(QDir(folder).filePath(aside.front())), before);
            // The suffix is a UTC time stamp of the form yyyyMMddTHHmmssZ.
            EXPECT_TRUE(
                QRegularExpression(QStringLiteral("^vault-v1\\.enc\\.unreadable-\\d{8}T\\d{6}Z$"))
                    .match(aside.front())
                    .hasMatch())
                << aside.front().toStdString();
        }
    }
}

TEST_F(EncryptedAccountStoreTest, KeptAsideFilesAreNeverReplacedNorTakenForLeftovers) {
    await(newStore().saveAccounts(sampleAccounts(1)));
    const QByteArray first = readFile(path);
    await(newStore().saveAccounts(sampleAccounts(2)));  // keeps `first` aside
    const QByteArray second = readFile(path);
    await(newStore().saveAccounts(sampleAccounts(3)));  // keeps `second` aside, maybe same second

    // What a save killed half-way leaves behind.
    writeFile(folder + QStringLiteral("/.vault-v1.enc.writing-0123456789ab"), "partial");
    // A store that loaded successfully owns the file, so its save keeps nothing aside.
    auto store = newStore();
    await(store.loadAccounts());
    await(store.saveAccounts(sampleAccounts(4)));

    QList<QByteArray> asideContents;
    for (const QString& name : keptAside())
        asideContents.append(readFile(QDir(folder).filePath(name)));
    // Two saves in one second would give both copies the same time stamp, yet both must survive,
    // so a kept-aside copy is never overwritten.
    EXPECT_EQ(asideContents.size(), 2);
    EXPECT_TRUE(asideContents.contains(first));
    EXPECT_TRUE(asideContents.contains(second));
    // The two other files are the two kept-aside copies, so the half-written temporary file is
    // gone while neither copy was taken for a leftover.
    EXPECT_EQ(neighbours().size(), 2) << neighbours().join(QLatin1Char(' ')).toStdString();
}

// The whole description a refused store gives; tests compare it in full.
const QString inUse = QStringLiteral("Хранилище уже используется другим окном Kestrova.");

// Runs `operation` and gives the description of the error it threw; nullopt when it did not.
template <class Operation>
std::optional<QString> failure(Operation operation) {
    try {
        operation();
    } catch (const LocalizedError& error) {
        // Only LocalizedError is caught; any other exception leaves the helper and fails the test.
        return error.description();
    }
    return std::nullopt;
}

// Two windows on one vault: the second is refused before it reads or writes anything, so the
// first one's changes are never overwritten by a list that lacks them.
TEST_F(EncryptedAccountStoreTest, ASecondStoreOnTheVaultIsRefusedAndNothingIsLost) {
    await(newStore().saveAccounts(sampleAccounts(2)));
    auto withAdded = [](int index) {
        auto accounts = sampleAccounts(2);
        accounts.push_back(test::sampleAccount(index));
        return accounts;
    };
    {
        auto first = newStore();
        // Both stores exist at once; the first one's load below still succeeds, so building a
        // store does not take the lock.
        auto second = newStore();
        EXPECT_EQ(await(first.loadAccounts()).size(), 2u);
        // Refused even though a load only reads.
        EXPECT_EQ(failure([&] { await(second.loadAccounts()); }), inUse);
        await(first.saveAccounts(withAdded(100)));
        const QByteArray saved = readFile(path);
        EXPECT_EQ(failure([&] { await(second.saveAccounts(withAdded(200))); }), inUse);
        // The refused save must not touch the vault.
        EXPECT_EQ(readFile(path), saved);
        // Nor may the refused save leave any file behind.
        EXPECT_TRUE(neighbours().isEmpty()) << neighbours().join(QLatin1Char(' ')).toStdString();
    }
    // The lock goes with the store that held it.
    EXPECT_EQ(await(newStore().loadAccounts()), withAdded(100));
}

// The same across processes: a child holds the vault open until its input closes.
TEST_F(EncryptedAccountStoreTest, AStoreInAnotherProcessKeepsTheVaultUntilItEnds) {
    await(newStore().saveAccounts(sampleAccounts(2)));
    const QByteArray before = readFile(path);
    QProcess child;
    // The child gets "hold", the vault path and the master key in Base64, so it can open the vault
    // without this keychain.
    child.start(QStringLiteral(KESTROVA_STORAGE_CHILD),
                {QStringLiteral("hold"), path,
                 QString::fromLatin1(setup.keychain->data(keyName)->toBase64())});
    ASSERT_TRUE(child.waitForStarted(10000));
    // Waits for the child's first line of output; if none arrives, its standard error is printed.
    ASSERT_TRUE(child.waitForReadyRead(20000)) << child.readAllStandardError().toStdString();
    // The child prints the number of accounts it loaded; seeing "2" means it holds the vault.
    ASSERT_EQ(child.readLine().trimmed(), QByteArray("2"));

    auto store = newStore();
    EXPECT_EQ(failure([&] { await(store.loadAccounts()); }), inUse);
    EXPECT_EQ(failure([&] { await(store.saveAccounts(sampleAccounts(3))); }), inUse);
    EXPECT_EQ(readFile(path), before);

    // Closing the child's input makes it end, and its hold on the vault must end with it.
    child.closeWriteChannel();
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(await(store.loadAccounts()), sampleAccounts(2));
    await(store.saveAccounts(sampleAccounts(3)));
    // This store loaded the file after the child ended, so its save keeps nothing aside.
    EXPECT_TRUE(keptAside().isEmpty());
}

// A vault that changed on disk since this store read it is kept aside like an unread one, under
// the store's clock. Even a change of a nanosecond in the modification time counts.
TEST_F(EncryptedAccountStoreTest, VaultChangedBehindTheStoreIsKeptAsideBeforeItIsReplaced) {
    struct Case {
        const char* name;
        std::function<void(const QString& path, const QByteArray& bytes)> change;
    };
    // Writes a sibling and renames it over the target: a new file of the same size in the same
    // place.
    const auto replace = [](const QString& target, const QByteArray& bytes) {
        const QString other = target + QStringLiteral(".other");
        writeFile(other, bytes);
        ASSERT_EQ(
            ::rename(QFile::encodeName(other).constData(), QFile::encodeName(target).constData()),
            0);
    };
    const auto touch = [](const QString& target, const QByteArray&) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
        // The access time stays; only the modification time changes.
        timespec times[2] = {info.st_atim, info.st_mtim};
        // Adds one nanosecond and wraps at a full second: 999999999 becomes 0, which still differs
        // from the time the store saw.
        times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0), 0);
    };
    const Case cases[] = {
        {"replaced by a file of the same size", replace},
        {"rewritten in place",
         [](const QString& target, const QByteArray& bytes) { writeFile(target, bytes + "x"); }},
        {"modification time moved by a nanosecond", touch},
    };
    // With this fixed clock the kept-aside name ends in 20240102T030405Z.
    const QDateTime fixed(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        await(newStore().saveAccounts(sampleAccounts(2)));
        // The third argument is the clock the store uses for kept-aside names.
        EncryptedAccountStore store(path, setup.keychain, [fixed] { return fixed; });
        EXPECT_EQ(await(store.loadAccounts()).size(), 2u);
        QByteArray changed = readFile(path);
        // Flips one bit of byte 5, inside the nonce: same size, different content.
        changed[5] = static_cast<char>(changed[5] ^ 0x40);
        c.change(path, changed);
        const QByteArray onDisk = readFile(path);

        // The store read an earlier version, so this save keeps the changed file aside first.
        await(store.saveAccounts(sampleAccounts(3)));
        EXPECT_EQ(keptAside(),
                  QStringList{QStringLiteral("vault-v1.enc.unreadable-20240102T030405Z")});
        EXPECT_EQ(readFile(QDir(folder).filePath(keptAside().value(0))), onDisk);
        await(store.saveAccounts(sampleAccounts(4)));
        EXPECT_EQ(keptAside().size(), 1) << "the store's own file is not kept aside";
    }
    // The last case's final save is what a new store reads.
    EXPECT_EQ(await(newStore().loadAccounts()), sampleAccounts(4));
}

// A lost key on a file system without hard links nor exclusive renames: the old vault is still
// kept aside, by a copy, and the save goes through.
TEST_F(EncryptedAccountStoreTest, UnreadVaultIsKeptAsideWhereTheFileSystemHasNoHardLinks) {
    await(newStore().saveAccounts(sampleAccounts(2)));
    const QByteArray before = readFile(path);
    setup.keychain->remove(keyName);

    // For this scope, the store's system calls go through hooks the test can replace.
    test::ScopedSystemCalls faults;
    // One counter shared by both hooks, so it counts their refusals together.
    const auto refused = std::make_shared<int>(0);
    // Linking fails with EPERM and the no-replace rename with EINVAL, so the store has to keep the
    // old vault aside by copying it.
    faults.calls().link = test::refusing<const char*, const char*>(EPERM, refused);
    faults.calls().renameNoReplace = test::refusing<const char*, const char*>(EINVAL, refused);
    auto store = newStore();
    await(store.saveAccounts(sampleAccounts(3)));
    await(store.saveAccounts(sampleAccounts(4)));

    EXPECT_EQ(*refused, 2);
    ASSERT_EQ(keptAside().size(), 1);
    // The copy holds exactly the vault that could no longer be read.
    EXPECT_EQ(readFile(QDir(folder).filePath(keptAside().front())), before);
    EXPECT_EQ(await(store.loadAccounts()), sampleAccounts(4));
}

// Once the new file has the vault's name it is the store's own, even when the folder sync that
// follows fails: that save reports the error, and the next one keeps nothing aside.
TEST_F(EncryptedAccountStoreTest, FailedFolderSyncAfterTheReplaceStillLeavesTheFileOurs) {
    auto store = newStore();
    {
        test::ScopedSystemCalls faults;
        const auto syncs = std::make_shared<int>(0);
        // Every folder sync fails with EIO; the counter shows how many were tried.
        faults.calls().fsyncFolder = test::refusing<int>(EIO, syncs);
        try {
            await(store.saveAccounts(sampleAccounts(2)));
            ADD_FAILURE() << "the save must report the failed sync";
        } catch (const FileError& error) {
            // The reason holds the system's text for EIO.
            EXPECT_TRUE(error.reason().contains(QStringLiteral("Input/output error")))
                << error.reason().toStdString();
        }
        EXPECT_EQ(*syncs, 1);
        // Despite the error, the file on disk already holds the new accounts.
        EXPECT_EQ(crypto::AesGcm::open(*setup.keychain->data(keyName), readFile(path)),
                  json::encode(sampleAccounts(2)));
    }
    // This save must take the file as the store's own and keep nothing aside.
    await(store.saveAccounts(sampleAccounts(3)));
    EXPECT_TRUE(neighbours().isEmpty()) << neighbours().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(await(store.loadAccounts()), sampleAccounts(3));
}

TEST_F(EncryptedAccountStoreTest, FolderThatCannotBeCreatedGivesTheFileSystemsError) {
    // A plain file where a folder is needed, so creating plain-file/Kestrova fails with ENOTDIR.
    writeFile(temporary.filePath(QStringLiteral("plain-file")), "x");
    EncryptedAccountStore store(
        temporary.filePath(QStringLiteral("plain-file/Kestrova/vault-v1.enc")), setup.keychain);
    try {
        await(store.saveAccounts(sampleAccounts(1)));
        FAIL() << "save must fail";
    } catch (const FileError& error) {
        // The description starts with the localized file-error prefix, followed by the system's
        // reason.
        EXPECT_TRUE(error.description().startsWith(QStringLiteral("Ошибка файла: ")));
        EXPECT_TRUE(error.reason().contains(QStringLiteral("Not a directory")))
            << error.reason().toStdString();
    }
}

// A write that the file system stops half-way (here: the file size limit) leaves the previous
// vault whole and no temporary file behind.
TEST_F(EncryptedAccountStoreTest, WriteStoppedByTheFileSystemLeavesThePreviousVault) {
    auto store = newStore();
    await(store.saveAccounts(sampleAccounts(2)));
    const QByteArray before = readFile(path);

    // The current limit is kept so it can be put back after the save.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Passing the size limit raises SIGXFSZ, which would end the process; ignoring it makes the
    // write fail with EFBIG instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 4096 bytes; the vault of 200 sample accounts is expected to exceed this.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::optional<FileError> failure;
    try {
        await(store.saveAccounts(sampleAccounts(200)));
    } catch (const FileError& error) {
        failure = error;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_TRUE(failure) << "the oversized save must fail";
    // "too large" comes from the system's text for EFBIG.
    EXPECT_TRUE(failure->reason().contains(QStringLiteral("too large")))
        << failure->reason().toStdString();
    EXPECT_EQ(readFile(path), before);
    // The stopped write left no temporary file.
    EXPECT_TRUE(neighbours().isEmpty());
    EXPECT_EQ(await(store.loadAccounts()), sampleAccounts(2));
}

}  // namespace
}  // namespace kestrova
