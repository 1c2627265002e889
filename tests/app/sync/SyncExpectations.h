#pragma once

#include <gtest/gtest.h>

#include <QJsonObject>

#include <algorithm>
#include <vector>

#include "core/otp/OTPAccount.h"
#include "core/otp/OTPAlgorithm.h"
#include "support/FakeSyncService.h"

namespace kestrova::test {

// The one check of convergence: this computer's vault against the service's, field by field.
// Every live account is a synced copy of exactly one live item (a payload field the item lacks
// is not compared), every live item with a payload has exactly one account, and the accounts
// shown in order are the service's order.
inline void expectInStep(const std::vector<OTPAccount>& accounts, const FakeSyncService& service,
                         const QString& email) {
    std::vector<FakeVaultItem> items;
    for (const FakeVaultItem& item : service.items(email)) {
        if (!item.deletedAt && item.payload) items.push_back(item);
    }
    std::vector<OTPAccount> live;
    for (const OTPAccount& account : accounts) {
        if (!account.deletedAt) live.push_back(account);
    }
    ASSERT_EQ(live.size(), items.size()) << "accounts here against live items on the service";

    for (const OTPAccount& account : live) {
        SCOPED_TRACE(account.label.toStdString());
        EXPECT_EQ(account.syncStatus, SyncStatus::synced);
        EXPECT_FALSE(account.conflictRemote);
        ASSERT_TRUE(account.remoteID);
        const auto item = std::find_if(items.begin(), items.end(),
                                       [&](const auto& i) { return i.id == *account.remoteID; });
        ASSERT_NE(item, items.end()) << "no live item for the account";
        const QJsonObject& payload = *item->payload;
        EXPECT_EQ(account.issuer.value_or(QString()),
                  payload.value(QStringLiteral("issuer")).toString());
        EXPECT_EQ(account.label, payload.value(QStringLiteral("label")).toString());
        if (payload.contains(QStringLiteral("secretBase32"))) {
            EXPECT_EQ(account.secretBase32,
                      payload.value(QStringLiteral("secretBase32")).toString());
        }
        EXPECT_EQ(nameOf(account.algorithm), payload.value(QStringLiteral("algorithm")).toString());
        EXPECT_EQ(account.digits, payload.value(QStringLiteral("digits")).toInteger());
        EXPECT_EQ(account.periodSeconds,
                  payload.value(QStringLiteral("periodSeconds")).toInteger());
        EXPECT_EQ(account.version, item->version);
        EXPECT_EQ(account.updatedAt.toSecsSinceEpoch(), item->updatedAt.toSecsSinceEpoch());
    }

    std::stable_sort(live.begin(), live.end(),
                     [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
    std::vector<QUuid> shown;
    for (const OTPAccount& account : live) shown.push_back(account.remoteID.value_or(QUuid()));
    std::vector<QUuid> ordered;  // items this client cannot read are not shown
    for (const QUuid& id : service.order(email).itemIds) {
        if (std::any_of(items.begin(), items.end(), [&](const auto& i) { return i.id == id; })) {
            ordered.push_back(id);
        }
    }
    EXPECT_EQ(shown, ordered) << "the order shown here";
}

}  // namespace kestrova::test
