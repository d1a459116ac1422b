#pragma once
// The body of every request but the login ones: the account and the common block beside the
// operation's own record, written as one JSON object whose keys the service signs in sorted order.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include <boost/system/result.hpp>

#include "domain/shared_records.hpp"
#include "domain/trading_enums.hpp"
#include "schema/json.hpp"
#include "schema/record.hpp"
#include "schema/text_form.hpp"
#include "schema/writer.hpp"

namespace sdk_core::domain {

// The settings every request of one kind shares; the SDK keeps one block for stocks, one for
// futures/options, and the operations adjust a copy.
struct StockCommon {
    std::optional<Oxtp> oxtp;
    std::optional<std::string> clerk;
    std::string domain;
    std::string sub_domain;
    std::optional<std::int32_t> async_flag;

    // "_oxtp", "clerk", "domn", "sbdm", "_asyn"; the optional ones only when set.
    void serialize(Json& body) const;
};

// The trading account a request is for. Only the branch and the account number are sent.
struct Account {
    std::string branch_no;
    std::string account;
    std::string account_type;
    std::string name;

    // "comp" and "sett".
    void serialize(Json& body) const;
};

// The request-side copy of an account that login returned.
Account request_account(const shared::Account& login_account);

template <class D>
struct Command {
    std::optional<Account> account;
    std::optional<StockCommon> stock_common;
    D data;
    std::int32_t is_json = 1;
};

// How a single order write changes its copy of the block: asynchronous on request, with the
// change's code.
struct BlockChange {
    bool unblock = false;
    std::optional<Oxtp> oxtp = std::nullopt;
};

// The request of a stock or futures/options operation: the account, a copy of that area's block
// changed as asked, and the operation's record.
template <class D>
Command<D> area_command(StockCommon block, Account account, D data, BlockChange change = {}) {
    if (change.unblock) block.async_flag = 2;
    if (change.oxtp) block.oxtp = change.oxtp;
    return {std::move(account), std::move(block), std::move(data), 1};
}

// The body object, or the message of the data record's writer when it refuses the record.
// The record's keys come after the account's and the common block's, so a record that writes
// "_oxtp", "domn" or "sbdm" itself overrides the block.
template <class D>
boost::system::result<Json, std::string> serialize(const Command<D>& command) {
    Json body = Json::object();
    if (command.account) command.account->serialize(body);
    if (command.stock_common) command.stock_common->serialize(body);
    // Json and text convert into each other: say which side each return fills.
    if (auto written = schema::write_body(command.data, body); !written)
        return {boost::system::in_place_error, written.error()};
    body["_json"] = command.is_json;
    return {boost::system::in_place_value, std::move(body)};
}

// "Command { account: None, stock_common: Some(StockCommon { ... }), data: ..., is_json: 1 }"
template <class D>
std::string debug(const Command<D>& command) {
    return schema::debug(command);
}

}  // namespace sdk_core::domain

namespace sdk_core::schema {

QEV_RECORD(domain::StockCommon, "StockCommon",
           {QEV_OPTIONS(.keyed = false), QEV_FIELD(oxtp), QEV_FIELD(clerk), QEV_FIELD(domain), QEV_FIELD(sub_domain),
            QEV_FIELD(async_flag)});

QEV_RECORD(domain::Account, "Account",
           {QEV_OPTIONS(.keyed = false), QEV_FIELD(branch_no), QEV_FIELD(account), QEV_FIELD(account_type),
            QEV_FIELD(name)});

// Command<D> is a family of records, which QEV_RECORD (one type) cannot name: its table is written
// out by hand, in the members that QEV_RECORD writes.
template <class D>
struct Describe<domain::Command<D>> {
    using record_type = domain::Command<D>;
    static constexpr std::string_view name = "Command";
    static constexpr FieldDefaults defaults{.keyed = false};
    static constexpr auto fields =
        std::tuple{QEV_FIELD(account), QEV_FIELD(stock_common), QEV_FIELD(data), QEV_FIELD(is_json)};
};

}  // namespace sdk_core::schema
