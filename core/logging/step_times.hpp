#pragma once
// Where the wall time of one call goes: a bench build (-DQEV_STEP_TIMES=ON) stamps each step of a
// call, and of each pushed report, and prints the median time between consecutive steps when the
// process ends. In any other build a mark is nothing at all.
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
    LockBack,    // a Python caller holds the interpreter lock again
    count
};

inline constexpr std::array<std::string_view, static_cast<int>(Step::count)> step_names = {
    "entered",    "built",    "framed", "handed over", "io picked up", "written",  "read",
    "classified", "resolved", "woken",  "checked",     "decoded",      "lock back"};

// The steps of a pushed report, from the socket to the Python callable. Reports pass each step in
// arrival order, so the n-th stamp of a step belongs to the n-th report.
enum class ReportStep {
    Read,       // the io thread read the frame
    Queued,     // classified and queued for the incoming-message thread
    Taken,      // the incoming-message thread took it
    Logged,     // its notify line is written
    Decoded,    // its record is decoded
    Delivered,  // queued for the callback thread
    Locked,     // the callback thread took it and holds the interpreter lock
    Called,     // the callable returned
    count
};

inline constexpr std::array<std::string_view, static_cast<int>(ReportStep::count)> report_step_names = {
    "read", "queued", "taken", "logged", "decoded", "delivered", "locked", "called"};

#ifdef QEV_STEP_TIMES
inline constexpr bool enabled = true;
// Nanoseconds of the steady clock.
std::int64_t now() noexcept;
// Stamps the step (at `at`, else now) on the call in progress; a step that call already passed
// starts the next call.
void mark(Step step, std::int64_t at = 0) noexcept;
// Stamps the step of the next report that has not passed it yet.
void mark(ReportStep step, std::int64_t at = 0) noexcept;
#else
inline constexpr bool enabled = false;  // what is worked out only for a mark is not worked out
inline std::int64_t now() noexcept { return 0; }
inline void mark(Step, std::int64_t = 0) noexcept {}
inline void mark(ReportStep, std::int64_t = 0) noexcept {}
#endif

}  // namespace sdk_core::logging::step_times
