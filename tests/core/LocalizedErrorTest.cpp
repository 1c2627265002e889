/*
 * Checks that what() on a LocalizedError subclass returns the UTF-8 bytes of its overridden
 * description, here Cyrillic text.
 */
#include <gtest/gtest.h>

#include "core/errors/LocalizedError.h"

namespace kestrova {
namespace {

class SampleError : public LocalizedError {
public:
    QString description() const override { return QStringLiteral("Ошибка файла: vault"); }
};

TEST(LocalizedErrorTest, WhatIsTheUtf8OfTheDescription) {
    SampleError error;
    EXPECT_STREQ(error.what(), "Ошибка файла: vault");
}

}  // namespace
}  // namespace kestrova
