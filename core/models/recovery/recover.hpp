#pragma once
// Event recovery: the request "XCPRecover" (no record of its own) and its reply, which lists, per
// account, how many order or fill reports the service holds for it. Each entry becomes a Recover,
// the record Python sees.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <boost/system/result.hpp>

#include "domain/code_readers.hpp"
#include "domain/errors.hpp"
#include "schema/json.hpp"
#include "schema/record.hpp"

namespace sdk_core::models::recovery {

// The recovery request: only the wrapper's keys.
struct RecoverEvent {};

struct RecoverResponse {
    std::optional<Json> recs;  // "RECs"; the list stands at "RECs" inside it
};

// One entry of the service's list.
struct RecoverInner {
    std::string ptid;
    std::string comp;  // a JSON number, held as its text
    std::int32_t domn = 0;
    std::int32_t mode = 0;  // read, kept nowhere
    std::string subj;
    std::int64_t count = 0;
};

struct Recover {
    std::string branch_no;
    std::string account;
    std::string account_type;  // "stock", "futopt" or empty
    std::string recover_type;  // "order", "filled" or empty
    std::int64_t recover_count = 0;

    static Recover from_inner(RecoverInner inner);
};

// The entries under "RECs" inside the reply's "RECs", in the service's order: EmptyTargetResponseError
// when there is no such list, ResponseParseError at the first entry that does not decode.
boost::system::result<std::vector<Recover>, domain::SdkError> parse_recover_list(const std::optional<Json>& recs);
// The whole reply: one that does not decode as a recovery reply is ResponseParseError (it says
// nothing about what was missed), else parse_recover_list of its "RECs".
boost::system::result<std::vector<Recover>, domain::SdkError> parse_recover_reply(const Json& reply);

}  // namespace sdk_core::models::recovery

namespace sdk_core::schema {

QEV_RECORD(models::recovery::RecoverEvent, "RecoverEvent", {});

QEV_RECORD(models::recovery::RecoverResponse, "RecoverResponse", {QEV_FIELD(recs, "RECs")});

QEV_RECORD(models::recovery::RecoverInner, "RecoverInner",
           {QEV_FIELD(ptid), QEV_FIELD(comp).read_with<domain::NumberAsString>(), QEV_FIELD(domn), QEV_FIELD(mode),
            QEV_FIELD(subj), QEV_FIELD(count)});

QEV_RECORD(models::recovery::Recover, "Recover",
           {QEV_OPTIONS(.keyed = false), QEV_FIELD(branch_no), QEV_FIELD(account), QEV_FIELD(account_type),
            QEV_FIELD(recover_type), QEV_FIELD(recover_count)});

}  // namespace sdk_core::schema
