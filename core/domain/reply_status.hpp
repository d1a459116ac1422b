#pragma once
// Every reply of the main service carries a status block; check_response is the one place that
// decides whether a reply reports a failure.
#include <cstdint>
#include <optional>
#include <string>

#include <boost/system/result.hpp>

#include "domain/errors.hpp"
#include "schema/record.hpp"

namespace sdk_core::domain {

struct TAStatus {
    std::string date;
    std::string time;
    std::int64_t code = 0;
    std::int64_t count = 0;
    std::optional<std::string> cause;
    std::optional<std::string> erro;

    // A non-zero code fails; so does an error flag that is present and not exactly "0".
    bool is_error() const { return code != 0 || (erro && *erro != "0"); }
};

// Hands the reply back unchanged, or turns a failing one into ResponseError (its cause text) and
// an undecodable status block into ResponseParseError. Batch replies are never judged here.
boost::system::result<Json, SdkError> check_response(Json reply);

}  // namespace sdk_core::domain

namespace sdk_core::schema {

QEV_RECORD(domain::TAStatus, "TAStatus",
           {QEV_FIELD(date), QEV_FIELD(time), QEV_FIELD(code), QEV_FIELD(count), QEV_FIELD(cause), QEV_FIELD(erro)});

}  // namespace sdk_core::schema
