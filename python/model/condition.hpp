/*
 * Each ClassSpec below sets how a class prints. For the input records, it also lists the
 * constructor's keyword names in order and gives a required count. The reply records have no
 * constructor list and are wrapped in condition.cpp. Every class in this file prints in the Record
 * form. The notes below count the required names from the front of each list.
 */
#pragma once
// The condition service's classes: the input records a program builds (with constructors) and
// the reply records it reads (made only from replies).
#include <array>
#include <string_view>

#include "framework/pyclass.hpp"
#include "models/contract/inputs.hpp"
#include "models/contract/replies.hpp"

namespace dorvi_qev::model {
using sdk_core::models::contract::Condition;
using sdk_core::models::contract::ConditionDayTrade;
using sdk_core::models::contract::ConditionDetail;
using sdk_core::models::contract::ConditionOrder;
using sdk_core::models::contract::ConditionOrderResult;
using sdk_core::models::contract::ParentChildRecord;
using sdk_core::models::contract::SplitDescription;
using sdk_core::models::contract::TPSLOrder;
using sdk_core::models::contract::TPSLWrapper;
using sdk_core::models::contract::TrailFutOptOrder;
using sdk_core::models::contract::TrailOrder;
}  // namespace dorvi_qev::model

// For Condition, required equals the list's length of 5, so no name lies past the count.
template <>
struct dorvi_qev::framework::ClassSpec<dorvi_qev::model::Condition> {
    static constexpr TextForm text_form = TextForm::Record;
    static constexpr std::array<std::string_view, 5> constructor = {"market_type", "symbol", "trigger", "trigger_value",
                                                                    "comparison"};
    static constexpr std::size_t required = 5;
};

// For ConditionOrder, 7 of the 8 names are inside the required count; only the last one, price,
// lies past it.
template <>
struct dorvi_qev::framework::ClassSpec<dorvi_qev::model::ConditionOrder> {
    static constexpr TextForm text_form = TextForm::Record;
    static constexpr std::array<std::string_view, 8> constructor = {
        "buy_sell", "symbol", "market_type", "price_type", "time_in_force", "order_type", "quantity", "price"};
    static constexpr std::size_t required = 7;
};

// The same pattern applies with 3 of 4: the last name, price, lies past the count.
template <>
struct dorvi_qev::framework::ClassSpec<dorvi_qev::model::ConditionDayTrade> {
    static constexpr TextForm text_form = TextForm::Record;
    static constexpr std::array<std::string_view, 4> constructor = {"day_trade_end_time", "auto_cancel", "price_type",
                                                                    "price"};
    static constexpr std::size_t required = 3;
};

// Here it is 4 of 5, and price is again the one name past the count.
template <>
struct dorvi_qev::framework::ClassSpec<dorvi_qev::model::TPSLOrder> {
    static constexpr TextForm text_form = TextForm::Record;
    static constexpr std::array<std::string_view, 5> constructor = {"target_price", "time_in_force", "price_type",
                                                                    "order_type", "price"};
    static constexpr std::size_t required = 4;
};

// Only the first name, stop_sign, is inside a count of 1; end_date, tp, sl and intraday all lie
// past it.
template <>
struct dorvi_qev::framework::ClassSpec<dorvi_qev::model::TPSLWrapper> {
    static constexpr TextForm text_form = TextForm::Record;
    static constexpr std::array<std::string_view, 5> constructor = {"stop_sign", "end_date", "tp", "sl", "intraday"};
    static constexpr std::size_t required = 1;
};

// Here it is 4 of 6: method, interval, single_quantity and start_time are inside the count, while
// total_quantity and end_time lie past it.
template <>
struct dorvi_qev::framework::ClassSpec<dorvi_qev::model::SplitDescription> {
    static constexpr TextForm text_form = TextForm::Record;
    static constexpr std::array<std::string_view, 6> constructor = {"method",     "interval",       "single_quantity",
                                                                    "start_time", "total_quantity", "end_time"};
    static constexpr std::size_t required = 4;
};

// All 10 names are inside the count.
template <>
struct dorvi_qev::framework::ClassSpec<dorvi_qev::model::TrailOrder> {
    static constexpr TextForm text_form = TextForm::Record;
    static constexpr std::array<std::string_view, 10> constructor = {
        "symbol",   "price",      "direction", "percentage",    "buy_sell",
        "quantity", "price_type", "diff",      "time_in_force", "order_type"};
    static constexpr std::size_t required = 10;
};

// The list follows TrailOrder's position by position, with tick_num in place of percentage and lot
// in place of quantity; again all 10 names are inside the count.
template <>
struct dorvi_qev::framework::ClassSpec<dorvi_qev::model::TrailFutOptOrder> {
    static constexpr TextForm text_form = TextForm::Record;
    static constexpr std::array<std::string_view, 10> constructor = {
        "symbol", "price",      "direction", "tick_num",      "buy_sell",
        "lot",    "price_type", "diff",      "time_in_force", "order_type"};
    static constexpr std::size_t required = 10;
};

template <>
struct dorvi_qev::framework::ClassSpec<dorvi_qev::model::ConditionOrderResult> {
    static constexpr TextForm text_form = TextForm::Record;
};

// ConditionDetail and ParentChildRecord set doc, which ConditionOrderResult does not.
template <>
struct dorvi_qev::framework::ClassSpec<dorvi_qev::model::ConditionDetail> {
    static constexpr TextForm text_form = TextForm::Record;
    static constexpr std::string_view doc = "";
};

template <>
struct dorvi_qev::framework::ClassSpec<dorvi_qev::model::ParentChildRecord> {
    static constexpr TextForm text_form = TextForm::Record;
    static constexpr std::string_view doc = "";
};
