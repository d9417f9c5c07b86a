// The heap allocations a benchmark program has made so far, counted by the program's own
// operator new (link allocation_counter.cpp into the program), for figures of work that must
// allocate nothing.
#pragma once

#include <cstddef>

namespace qev::bench {

std::size_t AllocationCount();

} // namespace qev::bench
