/*
 * Bodies of the code readers: the INFO line for unknown codes, the strict CallPut reader, and the
 * readers that turn numbers into text or strike prices.
 */
#include "domain/code_readers.hpp"

#include <fmt/format.h>

#include "logging/logging.hpp"
#include "schema/decode_error.hpp"
#include "schema/float_text.hpp"

namespace sdk_core::domain {

void log_unknown_code(std::int64_t code, std::string_view enum_name, bool unsupported) {
    logging::info(code_reader_log_target, "{}, parse {} {} Enum", code, enum_name,
                  unsupported ? "UnSupported" : "Undefined");
}

CallPut StrictCallPutCode::read(const Json& v) {
    const auto code = schema::I64Reader::read(v);
    if (code == 1) return CallPut::Call;
    if (code == 2) return CallPut::Put;
    log_unknown_code(code, "CallPut", false);
    // Unlike the lenient readers, an unknown code is logged as Undefined and then refused through
    // schema::fail.
    schema::fail(fmt::format("{} parse CallPut to Enum error", code));
}

std::string NumberAsString::read(const Json& v) { return schema::plain_float(schema::F64Reader::read(v)); }

OptionalIntegerAsString::value_type OptionalIntegerAsString::read(const Json& v) {
    if (v.is_null()) return std::nullopt;
    // The integer passes through a double before formatting, so 42 gives "42".
    return schema::plain_float(static_cast<double>(schema::I64Reader::read(v)));
}

OptionalStrikePrice::value_type OptionalStrikePrice::read(const Json& v) {
    if (v.is_null()) return std::nullopt;
    // Strike prices arrive in tenths: 1255 reads as 125.5.
    return schema::F64Reader::read(v) / 10.0;
}

}  // namespace sdk_core::domain
