/*
 * Turns the recovered entries into a Python list through the framework's conversion.
 */
#include "model/recover.hpp"

namespace dorvi_qev::py_model {

PyObject* recover_list_to_py(const std::vector<sdk_core::dorvi::models::recover::Recover>& entries) {
    return framework::to_py(entries);
}

}  // namespace dorvi_qev::py_model
