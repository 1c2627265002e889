/*
 * Checks that ApplicationInfo::syncServiceURL lets the KESTROVA_SYNC_URL environment variable
 * replace the built-in sync URL only when the value passes isUsableSyncServiceURL, the rule the
 * built-in URL must also pass. Otherwise the built-in URL is returned. SyncUrlOverride sets the
 * variable for one scope and restores the environment afterwards, so no case leaks into the next.
 */
#include <gtest/gtest.h>

#include "core/config/ApplicationInfo.h"

namespace kestrova {
namespace {

// Sets KESTROVA_SYNC_URL for one scope and puts back what was there.
class SyncUrlOverride {
public:
    // Whether the variable was set, and its old value, are both read in the initialiser list
    // before qputenv overwrites them.
    explicit SyncUrlOverride(const QByteArray& value)
        : had_(qEnvironmentVariableIsSet(name)), previous_(qgetenv(name)) {
        qputenv(name, value);
    }
    // An unset variable is removed again rather than left as an empty value, so later code sees
    // the environment as it was.
    ~SyncUrlOverride() {
        if (had_) {
            qputenv(name, previous_);
        } else {
            qunsetenv(name);
        }
    }
    // A copy would restore the variable a second time, possibly after a newer override had set it.
    SyncUrlOverride(const SyncUrlOverride&) = delete;
    SyncUrlOverride& operator=(const SyncUrlOverride&) = delete;

private:
    static constexpr const char* name = "KESTROVA_SYNC_URL";
    bool had_;
    QByteArray previous_;
};

// The test takes the URL returned while the variable is set to an empty value as the built-in one.
// The override is undone on return.
QUrl builtInURL() {
    const SyncUrlOverride none("");
    return ApplicationInfo::syncServiceURL();
}

TEST(ApplicationInfo, TheEnvironmentOverridesTheSyncURLOnlyUnderTheSameRule) {
    const QUrl builtIn = builtInURL();
    ASSERT_TRUE(ApplicationInfo::isUsableSyncServiceURL(builtIn))
        << builtIn.toString().toStdString();
    struct Case {
        QByteArray value;
        bool used;
    };
    // Plain http is accepted only for a loopback host: any 127.x address, [::1] or localhost. The
    // URL must be absolute with a host, use http or https, and have a path ending in '/'.
    const Case cases[] = {
        {"https://sync.example.org/kestrova/", true},
        {"http://127.0.0.1:8443/api/", true},
        {"http://127.1.2.3/api/", true},
        {"http://[::1]:8443/api/", true},
        {"http://localhost:8443/", true},
        {"https://127.0.0.1:8443/api/", true},
        {"http://sync.example.org/api/", false},  // plain HTTP off the machine
        {"http://192.168.1.5/api/", false},
        {"https://sync.example.org/api", false},  // the path must end in '/'
        {"/api/", false},                         // relative
        {"https:///api/", false},                 // no host
        {"ftp://127.0.0.1/api/", false},
        {"https://sync example.org/api/", false},  // not a URL
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.constData());
        const SyncUrlOverride override(c.value);
        // An accepted value must come back as exactly the URL parsed from it; a refused one leaves
        // the built-in URL in place.
        const QUrl expected = c.used ? QUrl(QString::fromUtf8(c.value)) : builtIn;
        EXPECT_EQ(ApplicationInfo::syncServiceURL(), expected);
    }
}

}  // namespace
}  // namespace kestrova
