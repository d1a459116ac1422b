#pragma once
// GrelmRealtime: the endpoints of the market-data service, for market-data software.
#include <tuple>

#include "framework/pyclass.hpp"

namespace dorvi_qev::model {
struct GrelmRealtime {};
extern PyMethodDef grelm_realtime_methods[];
}  // namespace dorvi_qev::model

namespace sdk_core::schema {
QEV_RECORD(dorvi_qev::model::GrelmRealtime, "GrelmRealtime", {});
}  // namespace sdk_core::schema

template <>
struct dorvi_qev::framework::ClassSpec<dorvi_qev::model::GrelmRealtime> {
    static constexpr TextForm text_form = TextForm::Default;
    static constexpr PyMethodDef* methods = dorvi_qev::model::grelm_realtime_methods;
};
