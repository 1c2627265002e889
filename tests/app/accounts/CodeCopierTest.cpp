#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/accounts/CodeCopier.h"
#include "support/FakeClipboard.h"
#include "support/ManualClock.h"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

class CodeCopierTest : public ::testing::Test {
protected:
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<test::FakeClipboard> clipboard = std::make_shared<test::FakeClipboard>();
    std::optional<CodeCopier> copier{std::in_place, clipboard, clock};
};

TEST_F(CodeCopierTest, ACopiedCodeIsMarkedSecretAndClearedAfterThirtySeconds) {
    clipboard->copyElsewhere(QStringLiteral("earlier"));
    copier->copy(QStringLiteral("123456"), true);
    EXPECT_EQ(clipboard->text(), QStringLiteral("123456"));
    EXPECT_TRUE(clipboard->isMarkedSecret());

    clock->advance(29999ms);
    EXPECT_EQ(clipboard->text(), QStringLiteral("123456"));
    clock->advance(1ms);
    EXPECT_EQ(clipboard->text(), std::nullopt);
}

TEST_F(CodeCopierTest, WithoutClearingTheCodeStays) {
    copier->copy(QStringLiteral("123456"), false);
    EXPECT_EQ(clock->waiting(), 0);
    clock->advance(1h);
    EXPECT_EQ(clipboard->text(), QStringLiteral("123456"));
}

TEST_F(CodeCopierTest, WhatTheUserCopiedMeanwhileSurvives) {
    copier->copy(QStringLiteral("123456"), true);
    clock->advance(10s);
    clipboard->copyElsewhere(QStringLiteral("a note"));
    clock->advance(1min);
    EXPECT_EQ(clipboard->text(), QStringLiteral("a note"));
}

// Each clearing looks only for its own code: the first finds the second code and leaves it, the
// second clears after its own thirty seconds.
TEST_F(CodeCopierTest, ASecondCodeIsClearedOnItsOwnTime) {
    copier->copy(QStringLiteral("111111"), true);
    clock->advance(20s);
    copier->copy(QStringLiteral("222222"), true);
    clock->advance(10s);
    EXPECT_EQ(clipboard->text(), QStringLiteral("222222"));
    clock->advance(20s);
    EXPECT_EQ(clipboard->text(), std::nullopt);
}

// The rule compares texts: the same code copied again is taken off by the first clearing, sooner
// than thirty seconds after the second copy, never later.
TEST_F(CodeCopierTest, TheSameCodeCopiedTwiceIsClearedByTheFirstClearing) {
    copier->copy(QStringLiteral("111111"), true);
    clock->advance(20s);
    copier->copy(QStringLiteral("111111"), true);
    clock->advance(10s);
    EXPECT_EQ(clipboard->text(), std::nullopt);
}

// When the application quits, a code still waiting for its clearing is taken off at once;
// anything else is left alone.
TEST_F(CodeCopierTest, PendingClearingsRunAtOnceWhenTheCopierGoesAway) {
    copier->copy(QStringLiteral("111111"), true);
    copier.reset();
    EXPECT_EQ(clipboard->text(), std::nullopt);

    copier.emplace(clipboard, clock);
    copier->copy(QStringLiteral("222222"), true);
    clipboard->copyElsewhere(QStringLiteral("a note"));
    copier.reset();
    EXPECT_EQ(clipboard->text(), QStringLiteral("a note"));

    // The waits still running end later without touching anything.
    clipboard->copyElsewhere(QStringLiteral("111111"));
    clock->advance(1min);
    EXPECT_EQ(clipboard->text(), QStringLiteral("111111"));
}

}  // namespace
}  // namespace kestrova
