#pragma once
// Every enumeration the Python classes show; the framework makes one class per enumeration.
#include "domain/condition_enums.hpp"
#include "domain/trading_enums.hpp"
#include "framework/pyclass.hpp"

namespace dorvi_qev::model {
using namespace sdk_core::domain;
}  // namespace dorvi_qev::model
