#pragma once

#include <gtest/gtest.h>

#include "support/FakeSyncService.h"

// Opens a test that needs what only the fake service can do (scripted faults, held back or lost
// answers, the query, headers or body of the client's requests, expiring refresh tokens, items
// without payload, its clock): against the real service it is skipped, with the reason.
#define KESTROVA_FAKE_SERVICE_ONLY(reason)                \
    if (::kestrova::test::FakeSyncService::processMode()) \
    GTEST_SKIP() << "needs the fake service (" reason "); runs in the fake's suite"
