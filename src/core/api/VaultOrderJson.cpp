/*
 * Encodes and decodes the service's VaultOrder as a JSON object holding the item ids as a string
 * array, the version and an optional update time, with keys written in alphabetical order.
 */
#include "VaultOrderJson.h"

namespace kestrova {

void JsonCoding<VaultOrder>::write(JsonWriter& writer, const VaultOrder& order) {
    writer.beginObject();
    writer.key("itemIds");
    writer.beginArray();
    // Each QUuid becomes a brace-less lower-case string, as QUuid prints it.
    for (const QUuid& id : order.itemIds) writer.value(id.toString(QUuid::WithoutBraces));
    writer.endArray();
    writer.field("updatedAt", order.updatedAt);
    writer.field("version", order.version);
    writer.endObject();
}

VaultOrder JsonCoding<VaultOrder>::read(const QJsonValue& value, const QString& path) {
    const JsonObjectReader object(value, path);
    VaultOrder order;
    const QString idsPath = JsonRead::childPath(path, "itemIds");
    const QJsonArray ids =
        JsonRead::array(object.object().value(QLatin1String("itemIds")), idsPath);
    order.itemIds.reserve(static_cast<std::size_t>(ids.size()));
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // Each element is parsed as a UUID under its own index path, so a bad id fails the read
        // and names its position. The ids are kept as QUuid values.
        order.itemIds.push_back(JsonRead::uuid(ids.at(i), JsonRead::indexPath(idsPath, i)));
    }
    order.version = object.integer("version");
    order.updatedAt = object.optionalDate("updatedAt");
    return order;
}

}  // namespace kestrova
