#pragma once

#include <QString>
#include <QtGlobal>

namespace kestrova::server::ServiceInit {

// `kestrova-sync --init DIR`: writes into DIR (made 0700 if missing) a sample configuration
// "kestrova-sync.conf" with every key explained, fresh 32-byte keys "sealing.key" for the
// payloads and "codes.key" for the e-mail codes (0600), and a self-signed certificate "tls.crt"
// with its key "tls.key" (0600). The sample keeps SQLite and the mail outbox in DIR and listens
// on 127.0.0.1:8443 with HTTPS. Refuses, writing nothing, when any of the five files exists;
// throws std::runtime_error.
void write(const QString& folder, qint64 nowMs);

// The sample configuration for a service whose files are in `folder`.
QString sampleConfiguration(const QString& folder);

}  // namespace kestrova::server::ServiceInit
