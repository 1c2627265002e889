// GLib names a struct member "signals", which Qt defines as a macro: GLib comes first.
#include <libsecret/secret.h>

#include "SecretServiceKeychain.h"

#include "core/config/ApplicationInfo.h"

#include <condition_variable>
#include <thread>

namespace kestrova {
namespace {

// Items are told apart by two string attributes, service and account; the name is static so the
// schema's pointer into it stays valid for the process.
const SecretSchema* schema() {
    // Stored in users' keyrings with every item: the name must not change.
    static const QByteArray name =
        (ApplicationInfo::applicationId() + QStringLiteral(".GenericPassword")).toUtf8();
    // Built once; s{} zeroes the unused attribute slots, and the first slot with a null name ends
    // libsecret's attribute list.
    static const SecretSchema value = [] {
        SecretSchema s{};
        s.name = name.constData();
        // Without SECRET_SCHEMA_DONT_MATCH_NAME, searches match only items stored under this
        // schema name, not others with the same attributes.
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &value;
}

// Cancels a GLib call that has not finished by its deadline. libsecret's own calls wait for
// D-Bus replies and prompts without a limit of their own.
class Deadline {
public:
    // Each Deadline starts its own watcher thread and cancellable, so every call gets a full
    // timeout of its own: open may take two call timeouts plus the prompt timeout.
    explicit Deadline(std::chrono::milliseconds timeout) : cancellable_(g_cancellable_new()) {
        watcher_ = std::thread([this, timeout] {
            std::unique_lock lock(mutex_);
            // The predicate covers spurious wakeups and a destructor that set done_ before the
            // wait began; only a real timeout cancels, and the blocked GLib call then returns with
            // a cancellation error.
            if (!finished_.wait_for(lock, timeout, [this] { return done_; })) {
                // Set under the lock before cancelling, so a caller that sees its call fail after
                // the cancel always reads expired as true.
                expired_ = true;
                g_cancellable_cancel(cancellable_);
            }
        });
    }
    ~Deadline() {
        {
            const std::lock_guard lock(mutex_);
            // Setting done_ under the lock keeps the notification from being lost between the
            // watcher's check and its wait.
            done_ = true;
        }
        finished_.notify_one();
        // Joined before the unref, so the watcher never cancels a freed cancellable.
        watcher_.join();
        g_object_unref(cancellable_);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* cancellable() const { return cancellable_; }
    bool expired() {
        const std::lock_guard lock(mutex_);
        return expired_;
    }

private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    bool expired_ = false;
    std::thread watcher_;
};

// Frees the GError on every return path; out() hands GLib the slot to fill.
struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() {
        if (error) g_error_free(error);
    }
    GError** out() { return &error; }
};

// These codes mean no bus, no owner of the service name or a failed activation: no keychain at all
// rather than a keychain that failed.
bool isServiceMissing(const GError* error) {
    if (error->domain != G_DBUS_ERROR) return false;
    switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
            return true;
        default:
            return false;
    }
}

// A failed call, with the service's own message as the detail the user reads.
KeychainResult failureOf(const GError* error) {
    // Example: NAME_HAS_NO_OWNER gives unavailable, while a cancellation, which is not in the
    // D-Bus domain, gives failed, each with GLib's message.
    return {isServiceMissing(error) ? KeychainStatus::unavailable : KeychainStatus::failed,
            QString::fromUtf8(error->message)};
}

KeychainResult timedOut() {
    return {KeychainStatus::failed, QStringLiteral("служба Secret Service не ответила вовремя")};
}

// The failure of a call that reported one, ran out of time, or neither.
KeychainResult failureOf(const GError* error, Deadline& deadline) {
    // Checked first, because a call cancelled by the deadline reports a cancellation, which would
    // not tell the user it timed out.
    if (deadline.expired()) return timedOut();
    // A call that failed without an error and without expiring gets failed with no detail.
    return error ? failureOf(error) : KeychainResult(KeychainStatus::failed);
}

// The attributes of one item; the table borrows the UTF-8 bytes, which must outlive it.
class Attributes {
public:
    // The table has no destroy functions: keys are literals and values point into the
    // NUL-terminated QByteArrays, which the destructor keeps alive until the table is unreffed.
    Attributes(const QString& service, const QString& account)
        : service_(service.toUtf8()),
          account_(account.toUtf8()),
          table_(g_hash_table_new(g_str_hash, g_str_equal)) {
        // The const_cast only fits GLib's gpointer parameter; the table never writes through it.
        g_hash_table_insert(table_, const_cast<char*>("service"), service_.data());
        g_hash_table_insert(table_, const_cast<char*>("account"), account_.data());
    }
    ~Attributes() { g_hash_table_unref(table_); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    GHashTable* table() const { return table_; }

private:
    QByteArray service_;
    QByteArray account_;
    GHashTable* table_;
};

struct ItemList {
    GList* items = nullptr;
    // Unrefs every item and frees the nodes; an empty list is null and frees nothing.
    ~ItemList() { g_list_free_full(items, g_object_unref); }
    SecretItem* first() const { return items ? static_cast<SecretItem*>(items->data) : nullptr; }
};

// One bounded search for the items of (service, account); `found` stays empty when none match.
KeychainResult searchItems(SecretService* service, const Attributes& attributes,
                           SecretSearchFlags flags, std::chrono::milliseconds timeout,
                           ItemList& found) {
    Deadline deadline(timeout);
    ErrorHolder error;
    // The search returns null both for no match and for an error; only the error tells them apart.
    found.items = secret_service_search_sync(service, schema(), attributes.table(), flags,
                                             deadline.cancellable(), error.out());
    // Success may come with an empty list; the callers turn that into itemNotFound or a go-ahead
    // to create.
    if (!error.error) return KeychainStatus::success;
    return failureOf(error.error, deadline);
}

}  // namespace

struct SecretServiceKeychain::Session {
    SecretService* service = nullptr;
    SecretCollection* collection = nullptr;
    // Releases whatever open got on any return path, the collection before the service it came
    // from.
    ~Session() {
        if (collection) g_object_unref(collection);
        if (service) g_object_unref(service);
    }
};

SecretServiceKeychain::SecretServiceKeychain(std::chrono::milliseconds callTimeout,
                                             std::chrono::milliseconds promptTimeout)
    : callTimeout_(callTimeout), promptTimeout_(promptTimeout) {}

SecretServiceKeychain::~SecretServiceKeychain() = default;

// Connects to the Secret Service and makes sure the default collection is unlocked, asking the
// user through the service's prompt at most once.
KeychainResult SecretServiceKeychain::open(Session& session) {
    {
        Deadline deadline(callTimeout_);
        ErrorHolder error;
        // Any failure here, a timeout included, counts as no keychain at all, with GLib's message
        // when it gave one.
        session.service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION,
                                                  deadline.cancellable(), error.out());
        if (!session.service) {
            return error.error ? KeychainResult(KeychainStatus::unavailable,
                                                QString::fromUtf8(error.error->message))
                               : KeychainResult(KeychainStatus::unavailable);
        }
    }
    {
        Deadline deadline(callTimeout_);
        ErrorHolder error;
        session.collection = secret_collection_for_alias_sync(
            session.service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
            deadline.cancellable(), error.out());
        if (error.error) return failureOf(error.error, deadline);
        // No error but no default collection: nowhere to keep items, so treated as no keychain.
        if (!session.collection) return KeychainStatus::unavailable;
    }
    if (!secret_collection_get_locked(session.collection)) return KeychainStatus::success;
    // After the first prompt, whatever came of it, a locked collection answers locked at once;
    // otherwise each find, update and add of one store operation could prompt again.
    if (promptedOnce_) return KeychainStatus::locked;
    // Set before prompting, so a dismissed, failed or timed-out prompt counts as well.
    promptedOnce_ = true;

    Deadline deadline(promptTimeout_);
    ErrorHolder error;
    // A one-node list on the stack; the call only reads it.
    GList objects{session.collection, nullptr, nullptr};
    const gint unlocked = secret_service_unlock_sync(session.service, &objects,
                                                     deadline.cancellable(), nullptr, error.out());
    if (unlocked > 0) return KeychainStatus::success;
    // Only a vanished service is reported as such; a dismissal, a timeout or any other error
    // leaves the keyring locked.
    if (error.error && !deadline.expired() && isServiceMissing(error.error)) {
        return failureOf(error.error);
    }
    return KeychainStatus::locked;
}

KeychainResult SecretServiceKeychain::find(const QString& service, const QString& account,
                                           std::optional<QByteArray>& data) {
    // One call at a time per instance: promptedOnce_ and libsecret's blocking calls are not shared
    // across threads.
    const std::lock_guard lock(mutex_);
    // Emptied first, so every failure returns with no data.
    data.reset();
    Session session;
    // Every call opens anew, so a keyring locked or unlocked since the last call is seen.
    if (KeychainResult opened = open(session); opened.status != KeychainStatus::success) {
        return opened;
    }

    ItemList found;
    KeychainResult searched =
        searchItems(session.service, Attributes(service, account),
                    static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                    callTimeout_, found);
    if (searched.status != KeychainStatus::success) return searched;
    if (!found.items) return KeychainStatus::itemNotFound;

    for (GList* node = found.items; node; node = node->next) {
        // The first item with a loaded secret wins; later matches are ignored.
        SecretValue* value = secret_item_get_secret(static_cast<SecretItem*>(node->data));
        if (!value) continue;  // an item in a collection that is still locked
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        // Copied out before the unref frees libsecret's bytes.
        data = QByteArray(bytes, static_cast<qsizetype>(length));
        secret_value_unref(value);
        return KeychainStatus::success;
    }
    // Matches exist but none was readable: reported as locked, not itemNotFound, so the store does
    // not start a new container over a locked one.
    return KeychainStatus::locked;
}

KeychainResult SecretServiceKeychain::update(const QString& service, const QString& account,
                                             const QByteArray& data) {
    const std::lock_guard lock(mutex_);
    Session session;
    if (KeychainResult opened = open(session); opened.status != KeychainStatus::success) {
        return opened;
    }

    ItemList found;
    // Secrets are not loaded here: only the item is needed to overwrite it.
    KeychainResult searched = searchItems(session.service, Attributes(service, account),
                                          SECRET_SEARCH_ALL, callTimeout_, found);
    if (searched.status != KeychainStatus::success) return searched;
    // Only the first match is overwritten; any others keep their old data.
    if (!found.first()) return KeychainStatus::itemNotFound;

    Deadline deadline(callTimeout_);
    ErrorHolder error;
    SecretValue* value =
        secret_value_new(data.constData(), data.size(), "application/octet-stream");
    const gboolean stored =
        secret_item_set_secret_sync(found.first(), value, deadline.cancellable(), error.out());
    secret_value_unref(value);
    if (stored) return KeychainStatus::success;
    return failureOf(error.error, deadline);
}

KeychainResult SecretServiceKeychain::add(const QString& service, const QString& account,
                                          const QByteArray& data) {
    const std::lock_guard lock(mutex_);
    Session session;
    if (KeychainResult opened = open(session); opened.status != KeychainStatus::success) {
        return opened;
    }

    const Attributes attributes(service, account);
    {
        ItemList found;
        KeychainResult searched =
            searchItems(session.service, attributes, SECRET_SEARCH_ALL, callTimeout_, found);
        if (searched.status != KeychainStatus::success) return searched;
        // Creating with SECRET_ITEM_CREATE_NONE would add a second item with the same attributes
        // rather than replace the first.
        if (found.first()) return KeychainStatus::duplicateItem;
    }

    // The label keyring managers show, e.g. "service/account".
    const QByteArray label = (service + QLatin1Char('/') + account).toUtf8();
    Deadline deadline(callTimeout_);
    ErrorHolder error;
    SecretValue* value =
        secret_value_new(data.constData(), data.size(), "application/octet-stream");
    SecretItem* item = secret_item_create_sync(session.collection, schema(), attributes.table(),
                                               label.constData(), value, SECRET_ITEM_CREATE_NONE,
                                               deadline.cancellable(), error.out());
    secret_value_unref(value);
    if (item) {
        // The item returned is a new reference; only its existence is needed.
        g_object_unref(item);
        return KeychainStatus::success;
    }
    return failureOf(error.error, deadline);
}

// One backend for the process, so every store shares its cache entries, its lock and its
// prompt-once rule.
std::shared_ptr<KeychainBackend> secretServiceKeychain() {
    static const std::shared_ptr<KeychainBackend> backend =
        std::make_shared<SecretServiceKeychain>();
    return backend;
}

}  // namespace kestrova
