// The reply classes are reached only through Stock's condition methods; instantiated here so the
// classes are built.
#include "model/condition.hpp"

namespace dorvi_qev::framework {
template PyObject* wrap<sdk_core::models::contract::ConditionOrderResult>(
    sdk_core::models::contract::ConditionOrderResult);
template PyObject* wrap<sdk_core::models::contract::ConditionDetail>(sdk_core::models::contract::ConditionDetail);
template PyObject* wrap<sdk_core::models::contract::ParentChildRecord>(sdk_core::models::contract::ParentChildRecord);
}  // namespace dorvi_qev::framework
