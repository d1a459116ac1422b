// Reached only through Stock's builders; instantiated here so the attribute writers are built.
#include "model/modify.hpp"

namespace dorvi_qev::framework {
using sdk_core::models::stock::ModifyPrice;
using sdk_core::models::stock::ModifyQuantity;

template PyObject* wrap<ModifyPrice>(ModifyPrice);
template ModifyPrice extract_copy<ModifyPrice>(PyObject*);
template PyObject* wrap<ModifyQuantity>(ModifyQuantity);
template ModifyQuantity extract_copy<ModifyQuantity>(PyObject*);
}  // namespace dorvi_qev::framework
