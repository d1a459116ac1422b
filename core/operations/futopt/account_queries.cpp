/*
 * Four futures/options account queries are each described once as a session::Query constant and
 * run by a thin public function through session::run. Each descriptor names an operation and
 * interface, the refusal it carries (Refusal::NotFutoptAccount), a debug entry line, a request
 * builder that wraps a model request in futopt_command, and the parser for the reply. The public
 * functions only move their arguments on to session::run, in the order the request lambda takes
 * them.
 */
#include "operations/futopt/account_queries.hpp"

#include <utility>

#include "operations/futopt/futopt_command.hpp"
#include "session/operation.hpp"

namespace sdk_core::operations::futopt {

using domain::Account;
using session::Refusal;
namespace futopt_models = sdk_core::models::futopt;

namespace {

// All four descriptors share this interface name, so only the operation name and the request type
// tell them apart.
constexpr std::string_view inventory_interface = "TAOBBInvMgmt";

const session::Query equity_query{
    .name = "get equity",
    .oprn = "GetCAFMAFun",
    .intf = inventory_interface,
    .refusal = Refusal::NotFutoptAccount,
    .entry = {session::debug_line(inventory_log_target, "[get_equity]").once_admitted()},
    .timed = true,
    .request = [](session::SdkCore& core,
                  Account account) { return futopt_command(core, std::move(account), futopt_models::EquityRequest{}); },
    .reply = futopt_models::parse_equity_list,
};

// Shares its operation name with hybrid_position_query below. The two differ only in the request
// model sent and the parser applied to the reply, so renaming one operation does not change the
// other.
const session::Query single_position_query{
    .name = "query_single_position",
    .oprn = "GetOBBPosit",
    .intf = inventory_interface,
    .refusal = Refusal::NotFutoptAccount,
    .entry = {session::debug_line(inventory_log_target, "[query_single_position]").once_admitted()},
    .timed = true,
    .request =
        [](session::SdkCore& core, Account account) {
            return futopt_command(core, std::move(account), futopt_models::SinglePositionRequest{});
        },
    .reply = futopt_models::parse_single_positions,
};

const session::Query hybrid_position_query{
    .name = "query_hybrid_position",
    .oprn = "GetOBBPosit",
    .intf = inventory_interface,
    .refusal = Refusal::NotFutoptAccount,
    .entry = {session::debug_line(inventory_log_target, "[query_hybrid_position]").once_admitted()},
    .timed = true,
    .request =
        [](session::SdkCore& core, Account account) {
            return futopt_command(core, std::move(account), futopt_models::HybridPositionRequest{});
        },
    .reply = futopt_models::parse_hybrid_positions,
};

// Unlike the other three, its request lambda takes two more arguments, a start date and an
// optional end date. session::run must be given them after the account, in that order.
const session::Query inventory_query{
    .name = "get inventory",
    .oprn = "GetOBBInvoi",
    .intf = inventory_interface,
    .refusal = Refusal::NotFutoptAccount,
    .entry = {session::debug_line(inventory_log_target, "[get_inventory]").once_admitted()},
    .timed = true,
    .request =
        [](session::SdkCore& core, Account account, std::string start_date, std::optional<std::string> end_date) {
            // Both dates go to InventoryRequest::make as given. No date check or normalization
            // happens here, unlike the ranged order queries, which pass their dates through
            // stock::normalize_date_range.
            return futopt_command(core, std::move(account),
                                  futopt_models::InventoryRequest::make(std::move(start_date), std::move(end_date)));
        },
    .reply = futopt_models::parse_close_records,
};

}  // namespace

// Each public function takes the Account by value and moves it into session::run, so this file
// keeps no copy of it.
session::Outcome<std::vector<futopt_models::Equity>> get_equity(session::SdkCore& core, Account account) {
    return session::run(core, equity_query, std::move(account));
}

session::Outcome<std::vector<futopt_models::Position>> query_single_position(session::SdkCore& core, Account account) {
    return session::run(core, single_position_query, std::move(account));
}

session::Outcome<std::vector<futopt_models::HybridPosition>> query_hybrid_position(session::SdkCore& core,
                                                                                   Account account) {
    return session::run(core, hybrid_position_query, std::move(account));
}

session::Outcome<std::vector<futopt_models::CloseRecord>> get_inventory(session::SdkCore& core, Account account,
                                                                        std::string start_date,
                                                                        std::optional<std::string> end_date) {
    return session::run(core, inventory_query, std::move(account), std::move(start_date), std::move(end_date));
}

}  // namespace sdk_core::operations::futopt
