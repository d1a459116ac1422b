#include "model/futopt_records.hpp"

#include <utility>

namespace dorvi_qev::py_model {

using sdk_core::dorvi::models::futopt::FutOptFilledData;
using sdk_core::dorvi::models::futopt::FutOptOrderResult;

PyObject* into_py(FutOptOrderResult record) { return framework::wrap(std::move(record)); }

PyObject* into_py(std::vector<FutOptOrderResult> records) { return framework::to_py(records); }

PyObject* into_py(FutOptFilledData record) { return framework::wrap(std::move(record)); }

PyObject* into_py(std::vector<FutOptFilledData> records) { return framework::to_py(records); }

}  // namespace dorvi_qev::py_model

namespace dorvi_qev::framework {
// Handed back by the cancel and modify calls.
template sdk_core::dorvi::models::futopt::FutOptOrderResult
extract_copy<sdk_core::dorvi::models::futopt::FutOptOrderResult>(PyObject*);
}  // namespace dorvi_qev::framework
