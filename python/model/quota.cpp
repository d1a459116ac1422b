// Reached only through Stock's quota queries; instantiated here so the classes are built.
#include "model/quota.hpp"

namespace dorvi_qev::framework {
template PyObject* wrap<sdk_core::models::stock::MarginShortQuota>(sdk_core::models::stock::MarginShortQuota);
template PyObject* wrap<sdk_core::models::stock::DayTradeStockInfo>(sdk_core::models::stock::DayTradeStockInfo);
}  // namespace dorvi_qev::framework
