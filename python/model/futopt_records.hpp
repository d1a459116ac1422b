#pragma once
// The futures/options order result, its change records and the fill, as Python sees them. None of
// them is registered in the module: objects come only from replies and pushed reports.
#include <Python.h>

#include "framework/pyclass.hpp"
#include "models/futopt/filled_data.hpp"
#include "models/futopt/modify.hpp"
#include "models/futopt/order_result.hpp"

// The order result is handed back to cancel or modify the order, so every attribute is writable.
template <>
struct dorvi_qev::framework::ClassSpec<sdk_core::models::futopt::FutOptOrderResult> {
    static constexpr TextForm text_form = TextForm::Record;
};

// Shown in full inside the order result's text, but without a text of its own.
template <>
struct dorvi_qev::framework::ClassSpec<sdk_core::models::futopt::FutOptOrderDetail> {
    static constexpr TextForm text_form = TextForm::Default;
};

template <>
struct dorvi_qev::framework::ClassSpec<sdk_core::models::futopt::FutOptFilledData> {
    static constexpr TextForm text_form = TextForm::Record;
};

// Made by Futopt's builders, freely writable, sent by the changes; no text form of their own.
template <>
struct dorvi_qev::framework::ClassSpec<sdk_core::models::futopt::FutOptModifyPrice> {
    static constexpr TextForm text_form = TextForm::Default;
};

template <>
struct dorvi_qev::framework::ClassSpec<sdk_core::models::futopt::FutOptModifyLot> {
    static constexpr TextForm text_form = TextForm::Default;
};
