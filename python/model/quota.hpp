#pragma once
// The per-stock quota classes of the stock information query.
#include "framework/pyclass.hpp"
#include "models/stock/margin_loan_quota.hpp"

template <>
struct dorvi_qev::framework::ClassSpec<sdk_core::models::stock::MarginShortQuota> {
    static constexpr TextForm text_form = TextForm::Record;
};

template <>
struct dorvi_qev::framework::ClassSpec<sdk_core::models::stock::DayTradeStockInfo> {
    static constexpr TextForm text_form = TextForm::Record;
};
