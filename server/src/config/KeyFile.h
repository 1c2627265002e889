#pragma once

#include <QByteArray>
#include <QString>

// The service's own secret keys (the sealing key, the code key): files of random bytes that only
// their owner may read.
namespace kestrova::server::KeyFile {

inline constexpr int keyBytes = 32;

// Writes a fresh random key into the new file `path`, mode 0600, and answers it. Never replaces
// a file; throws std::runtime_error naming the file.
QByteArray create(const QString& path);

// The key in `path`, made now when the file is missing (`created` says so). When another
// process of the deployment makes it at the same moment, both answer the one that was written
// first. Throws std::runtime_error naming the file.
QByteArray createUnlessPresent(const QString& path, bool& created);

}  // namespace kestrova::server::KeyFile
