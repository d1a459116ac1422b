// Instantiated here once so that every attribute reader and writer is built with the module.
#include "model/futopt_records.hpp"

namespace dorvi_qev::framework {
using sdk_core::models::futopt::FutOptFilledData;
using sdk_core::models::futopt::FutOptModifyLot;
using sdk_core::models::futopt::FutOptModifyPrice;
using sdk_core::models::futopt::FutOptOrderResult;

template PyObject* wrap<FutOptOrderResult>(FutOptOrderResult);
template PyObject* wrap<FutOptFilledData>(FutOptFilledData);
// Handed back by the cancel and modify calls.
template FutOptOrderResult extract_copy<FutOptOrderResult>(PyObject*);
// Made by Futopt's builders and handed back to the changes.
template PyObject* wrap<FutOptModifyPrice>(FutOptModifyPrice);
template FutOptModifyPrice extract_copy<FutOptModifyPrice>(PyObject*);
template PyObject* wrap<FutOptModifyLot>(FutOptModifyLot);
template FutOptModifyLot extract_copy<FutOptModifyLot>(PyObject*);
}  // namespace dorvi_qev::framework
