#pragma once

#include <QByteArray>
#include <QString>

namespace kestrova::AtomicFile {

// Replaces the file at `path` with `data` whole and durably: a new file beside it, created with
// mode 0600, written, synced, renamed over `path`, and the folder synced. A crash at any moment
// leaves either the old or the new content. Leftovers of earlier interrupted writes of the same
// file are removed first. Throws FileError; the old file is untouched on every failure.
void write(const QString& path, const QByteArray& data);

// Creates `folder` and its missing parents; an existing folder is fine. Throws FileError.
void makeFolders(const QString& folder);

// The whole content of the file at `path`. Throws FileError.
QByteArray read(const QString& path);

// Moves the file at `path` to `preferredPath`, or to `preferredPath` + "-1", "-2" … when that
// name is taken, never replacing an existing file; syncs the folder. Returns the path used.
// Throws FileError.
QString moveAside(const QString& path, const QString& preferredPath);

}  // namespace kestrova::AtomicFile
