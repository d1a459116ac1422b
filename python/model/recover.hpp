#pragma once
// Recover: one entry of an event recovery, read-only, reached only through the list that
// CoreSDK.recover_event_data() returns (the class is not registered in the module).
#include "framework/pyclass.hpp"
#include "models/recovery/recover.hpp"

template <>
struct dorvi_qev::framework::ClassSpec<sdk_core::models::recovery::Recover> {
    static constexpr TextForm text_form = TextForm::Record;
};
