// The methods of Accounting: the stock account queries.
#include "model/account_records.hpp"
#include "operations/stock/account_queries.hpp"
#include "sdk/method_row.hpp"

namespace dorvi_qev::sdk {

namespace {
namespace stock_ops = sdk_core::operations::stock;
}  // namespace

// Each row binds a core query to an Accounting method. The signature text names the Python
// parameters, and the core function's own parameter types decide how each argument is converted
// (argument_kinds.hpp): account goes through the Account kind, and range through what the class
// framework extracts for its type. The string after each row is the method's Python docstring,
// example output included. Accounting objects come from CoreSDK.accounting, which wraps the shared
// core. New rows belong before end_of_table, since CPython stops reading a method table at its
// terminating entry.
PyMethodDef accounting_methods[] = {
    method<Accounting, "inventories(account)", stock_ops::inventories>(
        "Check your inventories data and transactions record\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n\n"
        "Return:\n"
        "    A list of Inventory.\n\n"
        "Example:\n"
        "    [Inventory {\n        date: \"20240102\",\n        account: \"26\",\n        branch_no: \"6460\",\n"
        "        stock_no: \"2330\",\n        order_type: Stock,\n        today_qty: 2000,\n        ...\n    }]\n"),
    method<Accounting, "unrealized_gains_and_loses(account)", stock_ops::unrealized_gains_and_loses>(
        "Check your unrealized gain and loss detail\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n\n"
        "Return:\n"
        "    A list of UnrealizedData.\n\n"
        "Example:\n"
        "    [UnrealizedData {\n        date: \"20240102\",\n        branch_no: \"6460\",\n        account: \"26\",\n"
        "        stock_no: \"2330\",\n        cost_price: 520.5,\n        unrealized_profit: 118000,\n        ...\n    "
        "}]\n"),
    method<Accounting, "realized_gains_and_loses(account)", stock_ops::realized_gains_and_loses>(
        "Check account realized gain and loss detail\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n\n"
        "Return:\n"
        "    A list of Realized.\n\n"
        "Example:\n"
        "    [Realized {\n        date: \"20240102\",\n        stock_no: \"2330\",\n        buy_sell: Sell,\n"
        "        filled_qty: 1000,\n        filled_price: 580.0,\n        realized_profit: 60000,\n        ...\n    "
        "}]\n"),
    method<Accounting, "realized_gains_and_loses_summary(account)", stock_ops::realized_gains_and_loses_summary>(
        "Check account realized gain and loss summary\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n\n"
        "Return:\n"
        "    A list of RealizedSummary, one per stock, side and order type.\n\n"
        "Example:\n"
        "    [RealizedSummary {\n        start_date: \"20240102\",\n        end_date: \"20240102\",\n"
        "        stock_no: \"2330\",\n        filled_qty: 3000,\n        filled_avg_price: 12.0,\n"
        "        realized_profit_and_loss: 300,\n        ...\n    }]\n"),
    method<Accounting, "query_settlement(account, range)", stock_ops::query_settlement>(
        "Check account’s settlement amount\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n"
        "    range ( str ) : \"0d\" or \"3d\"\n\n"
        "Return:\n"
        "    A SettlementData.\n\n"
        "Example:\n"
        "    SettlementData {\n        account: AccountRes {\n            branch_no: \"6460\",\n"
        "            account: \"26\",\n        },\n        details: [...],\n    }\n"),
    method<Accounting, "maintenance(account)", stock_ops::maintenance>(
        "Check account’s maintenance data\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n\n"
        "Return:\n"
        "    A MaintenanceData.\n\n"
        "Example:\n"
        "    MaintenanceData {\n        date: \"20240102\",\n        branch_no: \"6460\",\n        account: \"26\",\n"
        "        maintenance_summary: MaintenanceSummary { ... },\n        maintenance_detail: [...],\n    }\n"),
    method<Accounting, "bank_remain(account)", stock_ops::bank_remain>(
        "Query bank remains balance\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n\n"
        "Return:\n"
        "    A BankRemain, the balance in TWD.\n\n"
        "Example:\n"
        "    BankRemain {\n        branch_no: \"6460\",\n        account: \"26\",\n        currency: \"TWD\",\n"
        "        balance: 1000000,\n        available_balance: 900000,\n    }\n"),
    end_of_table,
};

}  // namespace dorvi_qev::sdk
