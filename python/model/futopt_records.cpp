// Instantiated here once so that every attribute reader and writer is built with the module.
#include "model/futopt_records.hpp"

namespace dorvi_qev::framework {
using sdk_core::models::futopt::FutOptFilledData;
using sdk_core::models::futopt::FutOptOrderResult;

template PyObject* wrap<FutOptOrderResult>(FutOptOrderResult);
template PyObject* wrap<FutOptFilledData>(FutOptFilledData);
// Handed back by the cancel and modify calls.
template FutOptOrderResult extract_copy<FutOptOrderResult>(PyObject*);
}  // namespace dorvi_qev::framework
