#pragma once
// Elapsed times as the timing log lines write them: the largest unit that the value reaches
// ("s", "ms", "µs", else "ns"), its whole part and, when not zero, the rest of the nanoseconds as
// a fraction without trailing zeros: 1.5s, 12.0345ms, 250µs, 7ns.
#include <chrono>
#include <string>

namespace sdk_core::logging {

std::string duration_text(std::chrono::nanoseconds elapsed);

}  // namespace sdk_core::logging
