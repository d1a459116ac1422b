#pragma once
// One batch of orders as the batch-list queries of stocks and futures/options report it; handed
// back to the batch-detail queries to name the batch.
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include <boost/system/result.hpp>

#include "domain/code_readers.hpp"
#include "domain/errors.hpp"
#include "models/stock/order_result.hpp"
#include "schema/json.hpp"
#include "schema/record.hpp"

namespace sdk_core::models::stock {

struct BatchResult {
    std::int32_t function_type = 0;
    std::string date;
    std::string branch_no;
    std::string account;
    std::string batch_seq_no;

    static schema::DecodeResult<BatchResult> from_value(const Json& value);
};

// The batches at "/XBFTXORDS/XBFTXORDS" of a batch-list reply; nothing there is an empty list.
boost::system::result<std::vector<BatchResult>, domain::SdkError> parse_batch_results(const Json& reply);
// The orders at "/XBFTXORDS/XBFTXORDS" of a batch-detail reply; nothing there is an empty list.
boost::system::result<std::vector<OrderResult>, domain::SdkError> parse_batch_order_results(const Json& reply);

}  // namespace sdk_core::models::stock

namespace sdk_core::schema {

QEV_RECORD(models::stock::BatchResult, "BatchResult",
           {
               QEV_FIELD(function_type, "_oxtp"),
               QEV_FIELD(date),
               QEV_FIELD(branch_no, "comp").read_with<domain::NumberAsString>().doc("帳號"),
               QEV_FIELD(account, "sett").doc("帳號"),
               QEV_FIELD(batch_seq_no, "txse"),
           });

}  // namespace sdk_core::schema
