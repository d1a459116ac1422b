// The methods of FutoptAccounting. The futures/options account queries of the core are not in this
// release: each method parses and copies its arguments as the frame says, then reports that the
// query is not available.
#include <array>
#include <optional>
#include <string>

#include "sdk/method_frame.hpp"

namespace dorvi_qev::sdk {

namespace {

using frame::MethodDef;
using frame::Slots;
using frame::Params;

constexpr Params<1> account_params{"account"};
constexpr Params<3> close_params{"account", "start_date", "end_date"};

constexpr MethodDef margin_equity_def{"FutoptAccounting", "query_margin_equity", account_params, 1,
                                      "Check account margin equity's amount\n\n"
                                      "Args:\n"
                                      "  account (Account): Ordering account\n\n"
                                      "Returns:\n"
                                      "  A list of Equity.\n"};
constexpr MethodDef close_position_def{
    "FutoptAccounting", "close_position_record", close_params, 2,
    "Check account closing position record\n\n"
    "Args:\n"
    "  account (Account): Ordering account\n"
    "  start_date (str): Query record start date\n"
    "  end_date (str, optional): Query record end date (if empty will fill in today automatically)\n\n"
    "Returns:\n"
    "  A list of CloseRecord.\n"};
constexpr MethodDef hybrid_position_def{"FutoptAccounting", "query_hybrid_position", account_params, 1,
                                        "Check account position contain spread and single\n\n"
                                        "Args:\n"
                                        "  account (Account): Ordering account\n\n"
                                        "Returns:\n"
                                        "  A list of HybridPosition.\n"};
constexpr MethodDef single_position_def{"FutoptAccounting", "query_single_position", account_params, 1,
                                        "Check account position in single\n\n"
                                        "Args:\n"
                                        "  account (Account): Ordering account\n\n"
                                        "Returns:\n"
                                        "  A list of Position.\n"};

constexpr auto account_query = &frame::unavailable_account_query<FutoptAccounting>;

PyObject* query_margin_equity(PyObject* self, PyObject* args, PyObject* kwargs) {
    return account_query(margin_equity_def, self, args, kwargs);
}
PyObject* query_hybrid_position(PyObject* self, PyObject* args, PyObject* kwargs) {
    return account_query(hybrid_position_def, self, args, kwargs);
}
PyObject* query_single_position(PyObject* self, PyObject* args, PyObject* kwargs) {
    return account_query(single_position_def, self, args, kwargs);
}

PyObject* close_position_record(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<FutoptAccounting>(close_position_def, self, args, kwargs,
                                           [](const FutoptAccounting&, const Slots& s) {
                                               frame::take_account(s[0]);
                                               frame::take<std::string>(s[1], "start_date");
                                               frame::take<std::optional<std::string>>(s[2], "end_date");
                                               return frame::not_available(close_position_def);
                                           });
}

}  // namespace

PyMethodDef futopt_accounting_methods[] = {
    frame::table_entry(margin_equity_def, &query_margin_equity),
    frame::table_entry(close_position_def, &close_position_record),
    frame::table_entry(hybrid_position_def, &query_hybrid_position),
    frame::table_entry(single_position_def, &query_single_position),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace dorvi_qev::sdk
