#include "domain/code_readers.hpp"

#include <fmt/format.h>

#include "logging/logging.hpp"
#include "records/decode_error.hpp"
#include "records/float_text.hpp"

namespace sdk_core::dorvi::models::utils {

void log_unknown_code(std::int64_t code, std::string_view enum_name, bool unsupported) {
    logging::info(log_target, "{}, parse {} {} Enum", code, enum_name, unsupported ? "UnSupported" : "Undefined");
}

constants::CallPut StrictCallPutCode::read(const Json& v) {
    const auto code = records::I64Reader::read(v);
    if (code == 1) return constants::CallPut::Call;
    if (code == 2) return constants::CallPut::Put;
    log_unknown_code(code, "CallPut", false);
    records::fail(fmt::format("{} parse CallPut to Enum error", code));
}

std::string NumberAsString::read(const Json& v) { return records::plain_float(records::F64Reader::read(v)); }

OptionalIntegerAsString::value_type OptionalIntegerAsString::read(const Json& v) {
    if (v.is_null()) return std::nullopt;
    return records::plain_float(static_cast<double>(records::I64Reader::read(v)));
}

OptionalStrikePrice::value_type OptionalStrikePrice::read(const Json& v) {
    if (v.is_null()) return std::nullopt;
    return records::F64Reader::read(v) / 10.0;
}

}  // namespace sdk_core::dorvi::models::utils
