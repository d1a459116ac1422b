#pragma once
// The stock modification classes: made by Stock's builders, freely writable, sent by the changes.
#include "framework/pyclass.hpp"
#include "models/stock/modify.hpp"

template <>
struct dorvi_qev::framework::ClassSpec<sdk_core::models::stock::ModifyPrice> {
    static constexpr TextForm text_form = TextForm::Default;
};

template <>
struct dorvi_qev::framework::ClassSpec<sdk_core::models::stock::ModifyQuantity> {
    static constexpr TextForm text_form = TextForm::Default;
};
