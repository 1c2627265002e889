/*
 * Checks that Plural::codes picks the noun form by the count's last digits: 1, 21 and 1001 take
 * one form, 2 to 4 and 22 another, and 0, 5 to 20 and endings 11 to 14 such as 111 the third.
 */
#include <gtest/gtest.h>

#include "app/Plural.h"

namespace kestrova {
namespace {

TEST(PluralTest, CountsTakeTheRussianFormOfTheirLastDigits) {
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 кодов"},     {1, "1 код"},       {2, "2 кода"},      {4, "4 кода"},
        {5, "5 кодов"},     {11, "11 кодов"},   {12, "12 кодов"},   {14, "14 кодов"},
        {21, "21 код"},     {22, "22 кода"},    {25, "25 кодов"},   {101, "101 код"},
        {111, "111 кодов"}, {112, "112 кодов"}, {1001, "1001 код"}, {1024, "1024 кода"},
    };
    for (const auto& [count, text] : cases) {
        EXPECT_EQ(Plural::codes(count), QString::fromUtf8(text));
    }
}

}  // namespace
}  // namespace kestrova
