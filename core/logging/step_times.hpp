#pragma once
// Where the wall time of one call goes: a bench build (-DQEV_STEP_TIMES=ON) stamps each step of a
// call and prints the median time between consecutive steps when the process ends. In any other
// build a mark is nothing at all.
#include <array>
#include <cstdint>
#include <string_view>

namespace sdk_core::logging::step_times {

// In the order a call passes them.
enum class Step {
    Entered,     // an operation's runner started (before its entry log lines)
    Built,       // its request record is built
    Framed,      // the connector made the frame text (serialized, signed, logged)
    HandedOver,  // the frame is registered and is being handed to the io thread
    IoPickedUp,  // the io thread starts writing it
    Written,     // the io thread finished the write
    Read,        // the io thread read the reply frame
    Classified,  // the reply is parsed and known to be a reply
    Resolved,    // the waiting call's channel has the reply
    Woken,       // the caller took the reply from its channel
    Checked,     // the reply's status was checked (the connector returns)
    Decoded,     // the runner decoded the reply into its result
    count
};

inline constexpr std::array<std::string_view, static_cast<int>(Step::count)> step_names = {
    "entered", "built",      "framed",   "handed over", "io picked up", "written",
    "read",    "classified", "resolved", "woken",       "checked",      "decoded"};

#ifdef QEV_STEP_TIMES
// Nanoseconds of the steady clock.
std::int64_t now() noexcept;
// Stamps the step (at `at`, else now) on the call in progress; a step that call already passed
// starts the next call.
void mark(Step step, std::int64_t at = 0) noexcept;
#else
inline std::int64_t now() noexcept { return 0; }
inline void mark(Step, std::int64_t = 0) noexcept {}
#endif

}  // namespace sdk_core::logging::step_times
