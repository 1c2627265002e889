#pragma once

#include <QString>
#include <QtGlobal>

namespace kestrova::server::SelfSignedCertificate {

// Writes a fresh EC P-256 key (PEM, mode 0600) and a self-signed certificate for it (PEM) valid
// for `days` from `nowMs`, naming "localhost" and 127.0.0.1 as its subject alternative names:
// enough for a first run on one machine, which a real certificate replaces. Refuses to replace
// either file; throws std::runtime_error with the reason.
void write(const QString& certificateFile, const QString& keyFile, qint64 nowMs, int days = 365);

}  // namespace kestrova::server::SelfSignedCertificate
