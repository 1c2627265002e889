#include "VaultService.h"

#include <QSet>
#include <QUuid>

#include "common/ServiceClock.h"
#include "core/api/RemoteVaultItemJson.h"
#include "core/api/VaultBodiesJson.h"
#include "core/api/VaultOrderJson.h"
#include "core/json/DecodingError.h"
#include "core/otp/VaultPayloadJson.h"
#include "http/HttpFailure.h"
#include "http/IfMatch.h"
#include "http/RequestBody.h"
#include "storage/Database.h"
#include "storage/StorageError.h"
#include "vault/StoredItem.h"
#include "vault/VaultClock.h"
#include "vault/VaultItemStore.h"
#include "vault/VaultOrderStore.h"

namespace kestrova::server {

namespace {

// The service's dates carry milliseconds: the client's cursor is the newest "updatedAt" it
// pulled, and two changes may lie within one second.
template <class T>
HttpResponse answer(const T& record, int status = 200) {
    return HttpResponse::json(json::encode(record, IsoDate::Precision::milliseconds), status);
}

QDateTime fromMs(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

HttpFailure itemNotFound() {
    return HttpFailure(404, QStringLiteral("Запись не найдена."));
}

// A TOTP payload is well under 1 KiB as JSON, long names included. Without a bound one account
// could store items no client can download again: listed with its sealed form and dates, an
// item of this size takes under 3 KiB, so a full account of the default 10 000 items stays
// under the clients' 32 MiB answer limit.
constexpr qsizetype maximumPayloadBytes = 1024;

// A payload the code generator cannot use breaks the account on every device that pulls it: it
// is refused here, before it is stored.
void checkPayload(const VaultPayload& payload) {
    if (json::encode(payload).size() > maximumPayloadBytes) {
        throw HttpFailure(413, QStringLiteral("Запись слишком большая: не более 1 КиБ."));
    }
    if (payload.digits < 6 || payload.digits > 10) {
        throw HttpFailure(400, QStringLiteral("Некорректная запись: число цифр кода должно быть "
                                              "от 6 до 10."));
    }
    if (payload.periodSeconds < 1 || payload.periodSeconds > 3600) {
        throw HttpFailure(400, QStringLiteral("Некорректная запись: период кода должен быть от 1 "
                                              "до 3600 секунд."));
    }
}

QByteArray versionTag(qint64 version) {
    return '"' + QByteArray::number(version) + '"';
}

// Refuses a change whose If-Match names none of the item's current version.
void checkVersion(const std::optional<IfMatch>& condition, const StoredItem& current) {
    if (condition && !condition->matches(versionTag(current.version))) {
        throw HttpFailure(412, QStringLiteral("Запись изменена на другом устройстве."));
    }
}

qint64 itemCount(QSqlDatabase& db, const QString& userId) {
    SqlRows count =
        execute(db, QStringLiteral("SELECT COUNT(*) FROM vault_items WHERE user_id = ?"), {userId});
    return count.next() ? count.value(0).toLongLong() : 0;
}

// The item id of a path in its stored form; a segment that is no UUID names no item.
QString itemId(const RouteParams& params) {
    const QString text = params.value(QStringLiteral("id"));
    const QUuid id = QUuid::fromString(text);
    if (text.size() != 36 || id.isNull()) throw itemNotFound();
    return id.toString(QUuid::WithoutBraces);
}

// "since" absent or empty: the whole vault. Any ISO 8601 date-time, with or without a fraction;
// a fraction finer than a millisecond is dropped, which keeps "strictly after" exact, since
// change times are whole milliseconds.
std::optional<qint64> sinceOf(const HttpRequest& request) {
    const QString text = request.query.queryItemValue(QStringLiteral("since"), QUrl::FullyDecoded);
    if (text.isEmpty()) return std::nullopt;
    const auto since = IsoDate::parse(text);
    if (!since) {
        throw HttpFailure(400,
                          QStringLiteral("Некорректный параметр since: ожидается дата ISO 8601."));
    }
    return since->toMSecsSinceEpoch();
}

VaultOrder wireOrder(const VaultOrderStore::StoredOrder& stored) {
    VaultOrder order;
    order.itemIds.reserve(stored.itemIds.size());
    for (const QString& id : stored.itemIds) order.itemIds.push_back(QUuid::fromString(id));
    order.version = stored.version;
    if (stored.updatedMs) order.updatedAt = fromMs(*stored.updatedMs);
    return order;
}

// The order an upload asks for, made whole: only live items, each once, and every live item the
// upload left out after the ones it placed, in their stored order.
std::vector<QString> completeOrder(const std::vector<QString>& asked,
                                   const std::vector<QString>& stored,
                                   const std::vector<QString>& live) {
    const QSet<QString> liveSet(live.begin(), live.end());
    QSet<QString> seen;
    std::vector<QString> result;
    for (const QString& id : asked) {
        if (!liveSet.contains(id)) {
            throw HttpFailure(400, QStringLiteral("Порядок содержит неизвестную или удалённую "
                                                  "запись."));
        }
        if (!seen.contains(id)) result.push_back(id);
        seen.insert(id);
    }
    for (const auto* rest : {&stored, &live}) {
        for (const QString& id : *rest) {
            if (liveSet.contains(id) && !seen.contains(id)) result.push_back(id);
            seen.insert(id);
        }
    }
    return result;
}

}  // namespace

VaultService::VaultService(Database& database, const ServiceClock& clock, VaultSettings settings,
                           Authenticate authenticate)
    : database_(database),
      clock_(clock),
      authenticate_(std::move(authenticate)),
      sealer_(std::move(settings.sealingKey)),
      guides_(GuideCatalog::load(settings.guidesFile)),
      maxItems_(settings.maxItems) {}

void VaultService::install(Router& router) {
    router.add(
        "GET", QStringLiteral("vault/items"),
        [this](const HttpRequest& request, const RouteParams&) { return listItems(request); });
    router.add(
        "POST", QStringLiteral("vault/items"),
        [this](const HttpRequest& request, const RouteParams&) { return createItem(request); });
    router.add("PATCH", QStringLiteral("vault/items/{id}"),
               [this](const HttpRequest& request, const RouteParams& params) {
                   return updateItem(request, params);
               });
    router.add("DELETE", QStringLiteral("vault/items/{id}"),
               [this](const HttpRequest& request, const RouteParams& params) {
                   return deleteItem(request, params);
               });
    router.add(
        "GET", QStringLiteral("vault/order"),
        [this](const HttpRequest& request, const RouteParams&) { return readOrder(request); });
    router.add(
        "PUT", QStringLiteral("vault/order"),
        [this](const HttpRequest& request, const RouteParams&) { return writeOrder(request); });
    router.add("GET", QStringLiteral("guides"), [this](const HttpRequest&, const RouteParams&) {
        return HttpResponse::json(guides_.listing());
    });
}

RemoteVaultItem VaultService::toWire(const StoredItem& item) const {
    RemoteVaultItem wire;
    wire.id = QUuid::fromString(item.id);
    wire.clientId = item.clientId;
    wire.encryptedPayload = item.encryptedPayload;
    try {
        wire.payload = sealer_.open(item.id, item.encryptedPayload);
    } catch (const DecodingError& error) {
        // Stored by this service: a fault of the data, never of the request (not a 400).
        throw StorageError(QStringLiteral("a sealed payload does not decode: ") + error.detail());
    }
    wire.version = item.version;
    if (item.deletedMs) wire.deletedAt = fromMs(*item.deletedMs);
    wire.createdAt = fromMs(item.createdMs);
    wire.updatedAt = fromMs(item.updatedMs);
    return wire;
}

HttpResponse VaultService::itemAnswer(const StoredItem& item, int status) const {
    HttpResponse response = answer(toWire(item), status);
    response.headers.emplace_back("ETag", versionTag(item.version));
    return response;
}

HttpResponse VaultService::listItems(const HttpRequest& request) const {
    const QString userId = authenticate_(request);
    const std::optional<qint64> since = sinceOf(request);
    QSqlDatabase db = database_.connection();
    ItemsResponse listing;
    for (const StoredItem& item : VaultItemStore::changedSince(db, userId, since)) {
        listing.items.push_back(toWire(item));
    }
    return answer(listing);
}

HttpResponse VaultService::createItem(const HttpRequest& request) const {
    const QString userId = authenticate_(request);
    const auto body = RequestBody::decode<CreateItemBody>(request);
    checkPayload(body.payload);
    // The version the client sends is its own bookkeeping: a new item starts at 1. The id and
    // the sealed payload are made before the transaction, which holds SQLite's write lock.
    StoredItem fresh;
    fresh.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    fresh.clientId = body.clientId;
    fresh.encryptedPayload = sealer_.seal(fresh.id, body.payload);
    const auto [stored, created] = database_.inTransaction([&](QSqlDatabase& db) {
        const qint64 now = VaultClock::nextChange(db, userId, clock_.nowMs());
        StoredItem item = fresh;
        item.createdMs = now;
        item.updatedMs = now;
        // A full vault still answers a repeated create with the item it made.
        if (itemCount(db, userId) >= maxItems_) {
            if (auto known = VaultItemStore::findByClientId(db, userId, body.clientId))
                return std::pair{*known, false};
            throw HttpFailure(409,
                              QStringLiteral("Достигнут предел числа записей: %1.").arg(maxItems_));
        }
        if (VaultItemStore::insertUnlessKnown(db, userId, item)) {
            VaultOrderStore::append(db, userId, item.id, now);
            return std::pair{item, true};
        }
        // A repeated create (its answer was lost on the way) gets the item it made, unchanged.
        auto known = VaultItemStore::findByClientId(db, userId, body.clientId);
        if (!known) throw StorageError(QStringLiteral("a create conflicted with no item"));
        return std::pair{*known, false};
    });
    return itemAnswer(stored, created ? 201 : 200);
}

HttpResponse VaultService::updateItem(const HttpRequest& request, const RouteParams& params) const {
    const QString userId = authenticate_(request);
    const QString id = itemId(params);
    const auto body = RequestBody::decode<UpdateItemBody>(request);
    checkPayload(body.payload);
    const std::optional<IfMatch> condition = IfMatch::of(request);
    const QString sealed = sealer_.seal(id, body.payload);
    const StoredItem stored = database_.inTransaction([&](QSqlDatabase& db) {
        const qint64 now = VaultClock::nextChange(db, userId, clock_.nowMs());
        const auto current = VaultItemStore::find(db, userId, id);
        if (!current) throw itemNotFound();
        checkVersion(condition, *current);
        StoredItem next = *current;
        next.encryptedPayload = sealed;
        next.updatedMs = now;
        // The deletion time is the service's, like every time it sends; a client's own mark
        // only says that the item is deleted. An update without the mark restores the item (a
        // device kept its edit over a deletion elsewhere).
        next.deletedMs =
            body.deletedAt ? std::optional(current->deletedMs.value_or(now)) : std::nullopt;
        StoredItem written = VaultItemStore::update(db, userId, next);
        if (!current->deletedMs && written.deletedMs) VaultOrderStore::remove(db, userId, id, now);
        if (current->deletedMs && !written.deletedMs) VaultOrderStore::append(db, userId, id, now);
        return written;
    });
    return itemAnswer(stored);
}

HttpResponse VaultService::deleteItem(const HttpRequest& request, const RouteParams& params) const {
    const QString userId = authenticate_(request);
    const QString id = itemId(params);
    const std::optional<IfMatch> condition = IfMatch::of(request);
    const StoredItem stored = database_.inTransaction([&](QSqlDatabase& db) {
        const qint64 now = VaultClock::nextChange(db, userId, clock_.nowMs());
        const auto current = VaultItemStore::find(db, userId, id);
        if (!current) throw itemNotFound();
        checkVersion(condition, *current);
        // Deleting a tombstone again changes nothing: the answer is the tombstone as it is.
        if (current->deletedMs) return *current;
        // The tombstone keeps its payload: a device that pulls it still knows what went.
        StoredItem next = *current;
        next.deletedMs = now;
        next.updatedMs = now;
        StoredItem written = VaultItemStore::update(db, userId, next);
        VaultOrderStore::remove(db, userId, id, now);
        return written;
    });
    return itemAnswer(stored);
}

HttpResponse VaultService::readOrder(const HttpRequest& request) const {
    const QString userId = authenticate_(request);
    QSqlDatabase db = database_.connection();
    return answer(wireOrder(VaultOrderStore::read(db, userId)));
}

HttpResponse VaultService::writeOrder(const HttpRequest& request) const {
    const QString userId = authenticate_(request);
    const auto body = RequestBody::decode<OrderBody>(request);
    const auto stale = [] {
        return HttpFailure(409, QStringLiteral("Порядок изменён на другом устройстве."));
    };
    const auto stored = database_.inTransaction([&](QSqlDatabase& db) {
        const qint64 now = VaultClock::nextChange(db, userId, clock_.nowMs());
        const auto current = VaultOrderStore::read(db, userId);
        // Stale before malformed: a device that read an older order retries with a fresh one.
        if (current.version != body.version) throw stale();
        const auto ids =
            completeOrder(body.itemIds, current.itemIds, VaultItemStore::liveIds(db, userId));
        if (!VaultOrderStore::replace(db, userId, ids, body.version, now)) throw stale();
        return VaultOrderStore::read(db, userId);
    });
    return answer(wireOrder(stored));
}

}  // namespace kestrova::server
