#pragma once
// Field rows that the stock and futures/options order records share (QEV_ROWS): each area's
// records take them by name, so a row written here is written for both.
#include "domain/code_readers.hpp"
#include "schema/record.hpp"

namespace sdk_core::schema {

QEV_ROWS(order_result_head,  // how OrderResult and FutOptOrderResult begin
         {
             QEV_FIELD(function_type),
             QEV_FIELD(date).doc("日期 v"),
             QEV_FIELD(seq_no),
             QEV_FIELD(branch_no).doc("帳號"),
             QEV_FIELD(account).doc("帳號"),
             QEV_FIELD(order_no).doc("委託書號 v"),
             QEV_FIELD(asset_type).doc("資產類別"),
             QEV_FIELD(market).doc("市場 v"),
             QEV_FIELD(market_type).doc("市場"),
         });

QEV_ROWS(order_result_wire_head,  // and their wire twins, the market codes among the order's identity
         {
             QEV_FIELD(function_type, "_oxtp"),
             QEV_FIELD(domn),
             QEV_FIELD(date),
             QEV_FIELD(lino),
             QEV_FIELD(sess),
             QEV_FIELD(seq_no, "txse"),
             QEV_FIELD(branch_no, "comp").template read_with<domain::NumberAsString>(),
             QEV_FIELD(account, "sett"),
             QEV_FIELD(order_no, "comm"),
             QEV_FIELD(asset_type, "asty"),
             QEV_FIELD(market, "mark"),
         });

// The price and quantity changes of both areas; the keys are the body keys of a single change.
QEV_ROWS(modified_order,  // the order a change names
         {
             QEV_FIELD(txse).doc("委託單號"),
             QEV_FIELD(order_no, "comm").doc("委託書號"),
             QEV_FIELD(date).doc("日期"),
             QEV_FIELD(asty).doc("資產類別"),
         });

QEV_ROWS(price_change,  // what a price change sends; the price type before it is checked, never sent
         {
             QEV_FIELD(price_type).without_key(),
             QEV_FIELD(stock_no, "symb").doc("商品代碼"),
             QEV_FIELD(new_price, "ttra").doc("異動後有效價格"),
             QEV_FIELD(new_price_type, "ttpt").doc("價格別異動"),
         });

}  // namespace sdk_core::schema
