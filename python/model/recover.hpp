#pragma once
// Recover: one entry of an event recovery, read-only, reached only through the list that
// CoreSDK.recover_event_data() returns (the class is not registered in the module).
#include <vector>

#include "domain/recover.hpp"
#include "framework/pyclass.hpp"

template <>
struct dorvi_qev::framework::ClassSpec<sdk_core::dorvi::models::recover::Recover> {
    static constexpr std::string_view name = "Recover";
    static constexpr TextForm text_form = TextForm::Record;
};

namespace dorvi_qev::py_model {

// A new list of new Recover objects (a new reference); throws framework::PythonError.
PyObject* recover_list_to_py(const std::vector<sdk_core::dorvi::models::recover::Recover>& entries);

}  // namespace dorvi_qev::py_model
