#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace kestrova::AtomicFile {

// What tells one version of a file from another: a replaced file has another device or inode, a
// rewritten one another size or modification time (to the nanosecond).
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Replaces the file at `path` with `data` whole and durably: a new file beside it, created with
// mode 0600, written, synced, renamed over `path`, and the folder synced. A crash at any moment
// leaves either the old or the new content. Leftovers of earlier interrupted writes of the same
// file are removed first. Throws FileError; the old file is untouched on every failure before
// the rename. `replaced`, when given, learns the new file's identity as soon as it holds the
// name: before the folder sync, which may still fail and throw.
void write(const QString& path, const QByteArray& data,
           const std::function<void(const FileIdentity&)>& replaced = {});

// Creates `folder` and its missing parents; an existing folder is fine. Throws FileError.
void makeFolders(const QString& folder);

// The whole content of the file at `path`; `identity`, when given, receives the identity of the
// file that was read. Throws FileError.
QByteArray read(const QString& path, FileIdentity* identity = nullptr);

// The identity of the file at `path`; nullopt when there is none. Throws FileError.
std::optional<FileIdentity> identify(const QString& path);

// Keeps the file at `path` under `preferredPath`, or `preferredPath` + "-1", "-2" … when that
// name is taken, never replacing an existing file; syncs the folder. Returns the path used.
// The file is moved; on a file system that can neither hard-link nor rename without replacing,
// it is copied (mode 0600, synced) and the original stays for the caller to replace.
// Throws FileError.
QString moveAside(const QString& path, const QString& preferredPath);

namespace detail {

// The system calls whose failures tests need and cannot cause on a real file system: a file
// system without hard links or exclusive renames, a folder whose sync fails. Each entry is the
// real call unless a test replaced it; they return what the call returns and set errno.
struct SystemCalls {
    std::function<int(const char* from, const char* to)> link;
    std::function<int(const char* from, const char* to)> renameNoReplace;  // never replaces `to`
    std::function<int(int folder)> fsyncFolder;
};
SystemCalls& systemCalls();

}  // namespace detail
}  // namespace kestrova::AtomicFile
