#pragma once

#include <QString>
#include <QUrl>

namespace kestrova::ApplicationInfo {

// Fixed at build time (CMake cache variables KESTROVA_APP_ID and KESTROVA_SYNC_URL); this is
// the one place that reads them.

// The application ID (reverse domain name): the desktop file's name and the keychain service
// name. Its value is stored in users' keyrings (the service of every item, the secret schema's
// name): changing it hides the vault's key from the application.
QString applicationId();

// The sync service's base URL, parsed strictly. The environment variable KESTROVA_SYNC_URL, when
// set, replaces the build-time value (a self-hosted service); an override that breaks the rule
// below is ignored with a warning, and the build-time value is used.
QUrl syncServiceURL();

// The rule for a base URL: absolute, with a host, its path ending in '/', and a protected
// transport (isProtectedTransport).
bool isUsableSyncServiceURL(const QUrl& url);

// HTTPS, or plain HTTP to a loopback host ("localhost", 127.0.0.0/8, ::1): plain HTTP never
// leaves the machine. The rule for every address the client fetches from.
bool isProtectedTransport(const QUrl& url);

}  // namespace kestrova::ApplicationInfo
