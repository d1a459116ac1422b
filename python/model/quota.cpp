// Reached only through Stock's quota queries; instantiated here so the classes are built.
#include "model/quota.hpp"

namespace dorvi_qev::framework {
template PyObject* wrap<sdk_core::dorvi::models::stock::MarginShortQuota>(sdk_core::dorvi::models::stock::MarginShortQuota);
template PyObject* wrap<sdk_core::dorvi::models::stock::DayTradeStockInfo>(sdk_core::dorvi::models::stock::DayTradeStockInfo);
}  // namespace dorvi_qev::framework
