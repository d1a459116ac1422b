// The methods of Accounting. The stock account queries of the core are not in this release: each
// method parses and copies its arguments as the frame says, then reports that the query is not
// available.
#include <array>
#include <string>

#include "sdk/method_frame.hpp"

namespace dorvi_qev::sdk {

namespace {

using frame::MethodDef;
using frame::Slots;
using frame::Params;

constexpr Params<1> account_params{"account"};
constexpr Params<2> settlement_params{"account", "range"};

constexpr MethodDef inventories_def{"Accounting", "inventories", account_params, 1,
                                    "Check your inventories data and transactions record\n\n"
                                    "Args:\n"
                                    "    account ( Account ) : Ordering account\n\n"
                                    "Return:\n"
                                    "    A list of Inventory.\n"};
constexpr MethodDef unrealized_def{"Accounting", "unrealized_gains_and_loses", account_params, 1,
                                   "Check your unrealized gain and loss detail\n\n"
                                   "Args:\n"
                                   "    account ( Account ) : Ordering account\n\n"
                                   "Return:\n"
                                   "    A list of UnrealizedData.\n"};
constexpr MethodDef realized_def{"Accounting", "realized_gains_and_loses", account_params, 1,
                                 "Check account realized gain and loss detail\n\n"
                                 "Args:\n"
                                 "    account ( Account ) : Ordering account\n\n"
                                 "Return:\n"
                                 "    A list of Realized.\n"};
constexpr MethodDef realized_summary_def{"Accounting", "realized_gains_and_loses_summary", account_params, 1,
                                         "Check account realized gain and loss summary\n\n"
                                         "Args:\n"
                                         "    account ( Account ) : Ordering account\n\n"
                                         "Return:\n"
                                         "    A list of RealizedSummary.\n"};
constexpr MethodDef query_settlement_def{"Accounting", "query_settlement", settlement_params, 2,
                                         "Check account’s settlement amount\n\n"
                                         "Args:\n"
                                         "    account ( Account ) : Ordering account\n"
                                         "    range ( str ) : \"0d\" or \"3d\"\n\n"
                                         "Return:\n"
                                         "    A SettlementData.\n"};
constexpr MethodDef maintenance_def{"Accounting", "maintenance", account_params, 1,
                                    "Check account’s maintenance data\n\n"
                                    "Args:\n"
                                    "    account ( Account ) : Ordering account\n\n"
                                    "Return:\n"
                                    "    A MaintenanceData.\n"};
constexpr MethodDef bank_remain_def{"Accounting", "bank_remain", account_params, 1,
                                    "Query bank remains balance\n\n"
                                    "Args:\n"
                                    "    account ( Account ) : Ordering account\n\n"
                                    "Return:\n"
                                    "    A BankRemain.\n"};

constexpr auto account_query = &frame::unavailable_account_query<Accounting>;

PyObject* inventories(PyObject* self, PyObject* args, PyObject* kwargs) {
    return account_query(inventories_def, self, args, kwargs);
}
PyObject* unrealized_gains_and_loses(PyObject* self, PyObject* args, PyObject* kwargs) {
    return account_query(unrealized_def, self, args, kwargs);
}
PyObject* realized_gains_and_loses(PyObject* self, PyObject* args, PyObject* kwargs) {
    return account_query(realized_def, self, args, kwargs);
}
PyObject* realized_gains_and_loses_summary(PyObject* self, PyObject* args, PyObject* kwargs) {
    return account_query(realized_summary_def, self, args, kwargs);
}
PyObject* maintenance(PyObject* self, PyObject* args, PyObject* kwargs) {
    return account_query(maintenance_def, self, args, kwargs);
}
PyObject* bank_remain(PyObject* self, PyObject* args, PyObject* kwargs) {
    return account_query(bank_remain_def, self, args, kwargs);
}

PyObject* query_settlement(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Accounting>(query_settlement_def, self, args, kwargs, [](const Accounting&, const Slots& s) {
        frame::take_account(s[0]);
        frame::take<std::string>(s[1], "range");
        return frame::not_available(query_settlement_def);
    });
}

}  // namespace

PyMethodDef accounting_methods[] = {
    frame::table_entry(inventories_def, &inventories),
    frame::table_entry(unrealized_def, &unrealized_gains_and_loses),
    frame::table_entry(realized_def, &realized_gains_and_loses),
    frame::table_entry(realized_summary_def, &realized_gains_and_loses_summary),
    frame::table_entry(query_settlement_def, &query_settlement),
    frame::table_entry(maintenance_def, &maintenance),
    frame::table_entry(bank_remain_def, &bank_remain),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace dorvi_qev::sdk
