// Instantiated here once so that every attribute reader is built with the module.
#include "model/futopt_account.hpp"

#include <string>

#include "schema/json_text.hpp"

namespace dorvi_qev::model {

namespace {
using sdk_core::models::futopt::Equity;
using sdk_core::schema::JsonLayout;

// Both str() and repr() go through this function: it borrows the held Equity, formats it as JSON
// in the given layout and places the text between before and after.
PyObject* equity_text(PyObject* self, JsonLayout layout, const char* before, const char* after) {
    return framework::guarded_object([&] {
        framework::SharedBorrow<Equity> borrow(self);
        return framework::to_py(before + sdk_core::schema::json_text(borrow.value(), layout) + after);
    });
}
}  // namespace

PyObject* equity_str(PyObject* self) { return equity_text(self, JsonLayout::Compact, "", ""); }
// For example, repr() gives "Equity(" followed by the indented JSON and ")", while str() gives the
// compact JSON with nothing around it.
PyObject* equity_repr(PyObject* self) { return equity_text(self, JsonLayout::Indented, "Equity(", ")"); }

}  // namespace dorvi_qev::model

namespace dorvi_qev::framework {
namespace futopt = sdk_core::models::futopt;
// There is one explicit instantiation for each class that the futures/options account queries
// return.
template PyObject* wrap<futopt::Equity>(futopt::Equity);
template PyObject* wrap<futopt::EstimateMargin>(futopt::EstimateMargin);
template PyObject* wrap<futopt::Position>(futopt::Position);
template PyObject* wrap<futopt::HybridPosition>(futopt::HybridPosition);
template PyObject* wrap<futopt::SpreadPosition>(futopt::SpreadPosition);
template PyObject* wrap<futopt::CloseRecord>(futopt::CloseRecord);
}  // namespace dorvi_qev::framework
