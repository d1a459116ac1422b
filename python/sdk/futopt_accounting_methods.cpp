// The methods of FutoptAccounting: the account queries of a futures/options account.
#include <optional>
#include <string>

#include "model/futopt_account.hpp"
#include "operations/futopt/account_queries.hpp"
#include "sdk/method_row.hpp"

namespace dorvi_qev::sdk {

namespace {
namespace futopt_ops = sdk_core::operations::futopt;
}  // namespace

// Builds the Python method table of FutoptAccounting: each row binds a Python signature string and
// a docstring to one futures/options account query in futopt_ops. The Python names do not always
// match the operations: query_margin_equity runs get_equity and close_position_record runs
// get_inventory, while the two position queries keep their operations' names, so renaming either
// side means editing the row itself. end_date=None in the signature string marks the one optional
// argument. end_of_table closes the array, and CPython reads a method table only up to its
// terminating entry, so new rows go before it.
PyMethodDef futopt_accounting_methods[] = {
    method<FutoptAccounting, "query_margin_equity(account)", futopt_ops::get_equity>(
        "Check account margin equity's amount\n\n"
        "Args:\n"
        "  account (Account): Ordering account\n\n"
        "Returns:\n"
        "  A list of Equity.\n\n"
        "Example:\n"
        "  [Equity {\n"
        "      date: \"2024/01/02\",\n"
        "      branch_no: \"15901\",\n"
        "      account: \"1234567\",\n"
        "      currency: \"TWD\",\n"
        "      ...\n"
        "  }]\n"),
    method<FutoptAccounting, "close_position_record(account, start_date, end_date=None)", futopt_ops::get_inventory>(
        "Check account closing position record\n\n"
        "Args:\n"
        "  account (Account): Ordering account\n"
        "  start_date (str): Query record start date\n"
        "  end_date (str, optional): Query record end date (if empty will fill in today automatically)\n\n"
        "Returns:\n"
        "  A list of CloseRecord.\n\n"
        "Example:\n"
        "  [CloseRecord {\n"
        "      date: \"2024/01/02\",\n"
        "      ...\n"
        "  }]\n"),
    method<FutoptAccounting, "query_hybrid_position(account)", futopt_ops::query_hybrid_position>(
        "Check account position contain spread and single\n\n"
        "Args:\n"
        "  account (Account): Ordering account\n\n"
        "Returns:\n"
        "  A list of HybridPosition.\n\n"
        "Example:\n"
        "  [HybridPosition {\n"
        "      date: \"2024/01/02\",\n"
        "      ...\n"
        "  }]\n"),
    method<FutoptAccounting, "query_single_position(account)", futopt_ops::query_single_position>(
        "Check account position in single\n\n"
        "Args:\n"
        "  account (Account): Ordering account\n\n"
        "Returns:\n"
        "  A list of Position.\n\n"
        "Example:\n"
        "  [Position {\n"
        "      date: \"2024/01/02\",\n"
        "      ...\n"
        "  }]\n"),
    end_of_table,
};

}  // namespace dorvi_qev::sdk
