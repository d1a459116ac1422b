#pragma once
// The stock reply classes: order results with their change history, batches and fills. None has
// a Python constructor or is registered in the module; order results can also be written to.
#include "framework/pyclass.hpp"
#include "models/stock/batch_result.hpp"
#include "models/stock/filled.hpp"
#include "models/stock/order_result.hpp"

template <>
struct dorvi_qev::framework::ClassSpec<sdk_core::models::stock::OrderResult> {
    static constexpr TextForm text_form = TextForm::Record;
};

template <>
struct dorvi_qev::framework::ClassSpec<sdk_core::models::stock::OrderDetail> {
    static constexpr TextForm text_form = TextForm::Default;
};

template <>
struct dorvi_qev::framework::ClassSpec<sdk_core::models::stock::BatchResult> {
    static constexpr TextForm text_form = TextForm::Record;
};

template <>
struct dorvi_qev::framework::ClassSpec<sdk_core::models::stock::FilledData> {
    static constexpr TextForm text_form = TextForm::Record;
};
