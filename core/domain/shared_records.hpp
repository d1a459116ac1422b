#pragma once
// Small records shared across the trading core: the login account, the settlement account, the
// two blocks that the stock inventory record carries flattened among its own keys, and the two
// requests of the condition service.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "schema/record.hpp"

namespace sdk_core::domain::shared {

// One trading account as login returns it and as every trading call takes it.
struct Account {
    std::string name;
    std::string branch_no;
    std::string account;
    std::string account_type;
};

// The account inside settlement results; Python shows it as a second class named Account.
struct AccountRes {
    std::string branch_no;
    std::string account;
};

struct InventoryStock {
    std::int32_t fsda = 0, fsdo = 0, fsdr = 0, fsdm = 0, fsdz = 0, fsca = 0, fsco = 0, fscr = 0, fscm = 0;
};

struct InventoryOdd {
    std::int32_t lastday_qty = 0;
    std::int32_t buy_qty = 0;
    std::int32_t buy_filled_qty = 0;
    std::int32_t buy_value = 0;
    std::int32_t today_qty = 0;
    std::int32_t tradable_qty = 0;
    std::int32_t sell_qty = 0;
    std::int32_t sell_filled_qty = 0;
    std::int32_t sell_value = 0;
};

// What the condition service is sent: its own operation name and its request as compact JSON
// text; ConditionSet for writes, ConditionGet for queries.
struct ConditionSet {
    std::string webapi;
    std::string request;
    std::optional<std::string> lino;  // sent as "ttra"
};

struct ConditionGet {
    std::string webapi;
    std::string request;
};

}  // namespace sdk_core::domain::shared

namespace sdk_core::schema {

QEV_RECORD(domain::shared::Account, "Account",
           {QEV_OPTIONS(.keyed = false), QEV_FIELD(name), QEV_FIELD(branch_no), QEV_FIELD(account),
            QEV_FIELD(account_type)});

QEV_RECORD(domain::shared::AccountRes, "AccountRes",
           {QEV_OPTIONS(.keyed = false), QEV_FIELD(branch_no), QEV_FIELD(account)});

QEV_RECORD(domain::shared::InventoryStock, "InventoryStock",
           {QEV_FIELD(fsda), QEV_FIELD(fsdo), QEV_FIELD(fsdr), QEV_FIELD(fsdm), QEV_FIELD(fsdz), QEV_FIELD(fsca),
            QEV_FIELD(fsco), QEV_FIELD(fscr), QEV_FIELD(fscm)});

QEV_RECORD(domain::shared::InventoryOdd, "InventoryOdd",
           {QEV_FIELD(lastday_qty, "fsde"), QEV_FIELD(buy_qty, "fsdb"), QEV_FIELD(buy_filled_qty, "fsdv"),
            QEV_FIELD(buy_value, "fsdn"), QEV_FIELD(today_qty, "fsdw"), QEV_FIELD(tradable_qty, "fsce"),
            QEV_FIELD(sell_qty, "fscb"), QEV_FIELD(sell_filled_qty, "fscv"), QEV_FIELD(sell_value, "fscn")});

QEV_RECORD(domain::shared::ConditionSet, "ConditionSet",
           {QEV_FIELD(webapi), QEV_FIELD(request), QEV_FIELD(lino, "ttra")});

QEV_RECORD(domain::shared::ConditionGet, "ConditionGet", {QEV_FIELD(webapi), QEV_FIELD(request)});

}  // namespace sdk_core::schema
