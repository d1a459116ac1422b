// The methods of FutoptAccounting. The futures/options account queries of the core are not in this
// release: each method takes and checks its arguments, then reports that the query is not available.
#include <optional>
#include <string>

#include "sdk/method_row.hpp"

namespace dorvi_qev::sdk {

namespace {
using sdk_core::domain::Account;
}  // namespace

PyMethodDef futopt_accounting_methods[] = {
    method<FutoptAccounting, "query_margin_equity(account)", not_built<Account>>(
        "Check account margin equity's amount\n\n"
        "Args:\n"
        "  account (Account): Ordering account\n\n"
        "Returns:\n"
        "  A list of Equity.\n"),
    method<FutoptAccounting, "close_position_record(account, start_date, end_date=None)",
           not_built<Account, std::string, std::optional<std::string>>>(
        "Check account closing position record\n\n"
        "Args:\n"
        "  account (Account): Ordering account\n"
        "  start_date (str): Query record start date\n"
        "  end_date (str, optional): Query record end date (if empty will fill in today automatically)\n\n"
        "Returns:\n"
        "  A list of CloseRecord.\n"),
    method<FutoptAccounting, "query_hybrid_position(account)", not_built<Account>>(
        "Check account position contain spread and single\n\n"
        "Args:\n"
        "  account (Account): Ordering account\n\n"
        "Returns:\n"
        "  A list of HybridPosition.\n"),
    method<FutoptAccounting, "query_single_position(account)", not_built<Account>>(
        "Check account position in single\n\n"
        "Args:\n"
        "  account (Account): Ordering account\n\n"
        "Returns:\n"
        "  A list of Position.\n"),
    end_of_table,
};

}  // namespace dorvi_qev::sdk
