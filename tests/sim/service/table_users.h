// The accounts the service's tests sign in as, and the session host that records what a session
// met, shared by the tests that run sessions against the service.
#pragma once

#include "tests/client/services/seen_host.h"
#include "tests/client/services/ui_queue_host.h"

namespace qev::sim {

inline constexpr const char* Alice = "79001234567";
inline constexpr const char* Bob = "79007654321";
inline constexpr const char* Carol = "79005550000";

using SessionHost = client::testing::SeenHost<client::testing::UiQueueHost>;

} // namespace qev::sim
