// The classes are reached only through the trading methods and callbacks; their conversions are
// instantiated here once so that every attribute reader and writer is built with the module.
#include "model/stock_records.hpp"

namespace dorvi_qev::framework {
using sdk_core::models::stock::BatchResult;
using sdk_core::models::stock::FilledData;
using sdk_core::models::stock::OrderDetail;
using sdk_core::models::stock::OrderResult;

template PyObject* wrap<OrderResult>(OrderResult);
template OrderResult extract_copy<OrderResult>(PyObject*);
template PyObject* wrap<OrderDetail>(OrderDetail);
template PyObject* wrap<BatchResult>(BatchResult);
template BatchResult extract_copy<BatchResult>(PyObject*);
template PyObject* wrap<FilledData>(FilledData);
}  // namespace dorvi_qev::framework
