#pragma once
// Every enumeration the Python classes show; the framework makes one class per enumeration.
#include "domain/condition_enums.hpp"
#include "domain/trading_enums.hpp"
#include "framework/pyclass.hpp"

namespace dorvi_qev::py_model {
using namespace sdk_core::dorvi::constants;
using namespace sdk_core::dorvi::models::contract::constants;
using sdk_core::dorvi::models::trail::constants::Direction;
}  // namespace dorvi_qev::py_model
