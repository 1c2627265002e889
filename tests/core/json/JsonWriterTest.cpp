#include <gtest/gtest.h>

#include <stdexcept>

#include "core/json/JsonWriter.h"

namespace kestrova {
namespace {

// Keys out of order are a coder's mistake and throw; an object of a fixed older form takes
// them as written, and that choice holds for that object alone.
TEST(JsonWriterTest, KeyOrderIsCheckedPerObject) {
    for (const auto& keys : {std::pair("b", "a"), std::pair("a", "a"), std::pair("ab", "a")}) {
        JsonWriter writer;
        writer.beginObject();
        writer.field(keys.first, true);
        EXPECT_THROW(writer.key(keys.second), std::logic_error)
            << keys.first << ", " << keys.second;
    }

    JsonWriter writer;
    writer.beginObject(JsonWriter::KeyOrder::asWritten);
    writer.field("salt", qint64{1});
    writer.key("hash");
    writer.beginObject();
    writer.field("z", false);
    EXPECT_THROW(writer.key("a"), std::logic_error);
    writer.field("zz", true);
    writer.endObject();
    writer.field("a", QStringLiteral("x"));
    writer.endObject();
    EXPECT_EQ(writer.take(), QByteArray(R"({"salt":1,"hash":{"z":false,"zz":true},"a":"x"})"));
}

}  // namespace
}  // namespace kestrova
