#pragma once
// The futures/options account classes: margin equity, the estimate of an order's margin, single
// and hybrid positions with their spread legs, and close-position records. None has a constructor
// or is registered in the module: objects come only from the account queries.
#include <Python.h>

#include "framework/pyclass.hpp"
#include "models/futopt/close_record.hpp"
#include "models/futopt/equity.hpp"
#include "models/futopt/estimate_margin.hpp"
#include "models/futopt/hybrid_position.hpp"
#include "models/futopt/position.hpp"

namespace dorvi_qev::model {
// Equity shows itself as JSON: str() compact, repr() indented inside "Equity(...)".
PyObject* equity_str(PyObject* self);
PyObject* equity_repr(PyObject* self);
}  // namespace dorvi_qev::model

template <>
struct dorvi_qev::framework::ClassSpec<sdk_core::models::futopt::Equity> {
    static constexpr TextForm text_form = TextForm::Custom;
    static constexpr auto repr = &dorvi_qev::model::equity_repr;
    static constexpr auto str = &dorvi_qev::model::equity_str;
};

template <>
struct dorvi_qev::framework::ClassSpec<sdk_core::models::futopt::EstimateMargin> {
    static constexpr TextForm text_form = TextForm::Record;
};

template <>
struct dorvi_qev::framework::ClassSpec<sdk_core::models::futopt::Position> {
    static constexpr TextForm text_form = TextForm::Record;
};

template <>
struct dorvi_qev::framework::ClassSpec<sdk_core::models::futopt::HybridPosition> {
    static constexpr TextForm text_form = TextForm::Record;
};

// Shown in full inside its position's text, but without a text of its own.
template <>
struct dorvi_qev::framework::ClassSpec<sdk_core::models::futopt::SpreadPosition> {
    static constexpr TextForm text_form = TextForm::Default;
};

template <>
struct dorvi_qev::framework::ClassSpec<sdk_core::models::futopt::CloseRecord> {
    static constexpr TextForm text_form = TextForm::Record;
};
