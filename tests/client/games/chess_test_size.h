// How much of the long chess comparisons a build runs: an unoptimised build (the sanitizer run)
// runs a share of them, since the sanitizers slow the walks tenfold and more; the optimised
// build runs them whole.
#pragma once

namespace qev::client::testing {

#ifdef NDEBUG
inline constexpr bool FullLengthChecks = true;
#else
inline constexpr bool FullLengthChecks = false;
#endif

} // namespace qev::client::testing
