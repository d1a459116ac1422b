// The methods of Accounting. The stock account queries of the core are not in this release: each
// method takes and checks its arguments, then reports that the query is not available.
#include <string>

#include "sdk/method_row.hpp"

namespace dorvi_qev::sdk {

namespace {
using sdk_core::domain::Account;
}  // namespace

PyMethodDef accounting_methods[] = {
    method<Accounting, "inventories(account)", not_built<Account>>(
        "Check your inventories data and transactions record\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n\n"
        "Return:\n"
        "    A list of Inventory.\n"),
    method<Accounting, "unrealized_gains_and_loses(account)", not_built<Account>>(
        "Check your unrealized gain and loss detail\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n\n"
        "Return:\n"
        "    A list of UnrealizedData.\n"),
    method<Accounting, "realized_gains_and_loses(account)", not_built<Account>>(
        "Check account realized gain and loss detail\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n\n"
        "Return:\n"
        "    A list of Realized.\n"),
    method<Accounting, "realized_gains_and_loses_summary(account)", not_built<Account>>(
        "Check account realized gain and loss summary\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n\n"
        "Return:\n"
        "    A list of RealizedSummary.\n"),
    method<Accounting, "query_settlement(account, range)", not_built<Account, std::string>>(
        "Check account’s settlement amount\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n"
        "    range ( str ) : \"0d\" or \"3d\"\n\n"
        "Return:\n"
        "    A SettlementData.\n"),
    method<Accounting, "maintenance(account)", not_built<Account>>(
        "Check account’s maintenance data\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n\n"
        "Return:\n"
        "    A MaintenanceData.\n"),
    method<Accounting, "bank_remain(account)", not_built<Account>>(
        "Query bank remains balance\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n\n"
        "Return:\n"
        "    A BankRemain.\n"),
    end_of_table,
};

}  // namespace dorvi_qev::sdk
