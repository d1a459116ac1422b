#pragma once
// How long a test waits for what must come.
#include <chrono>

namespace qev_test {

// A wait for something that must happen ends as soon as it happens, so its limit costs a passing
// test nothing: it only ends a failing one. It must hold on a machine busy with other work running
// a sanitizer build, where a reply or an event can take many times as long as usual. A wait that
// shows that something does NOT happen keeps a short limit of its own: there the limit is the point.
inline constexpr std::chrono::seconds long_wait{60};

}  // namespace qev_test
