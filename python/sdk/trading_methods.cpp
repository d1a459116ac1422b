// The method tables of the four trading classes.
#include "sdk/core_sdk.hpp"

namespace dorvi_qev::sdk {

PyMethodDef stock_methods[] = {{nullptr, nullptr, 0, nullptr}};
PyMethodDef accounting_methods[] = {{nullptr, nullptr, 0, nullptr}};
PyMethodDef futopt_methods[] = {{nullptr, nullptr, 0, nullptr}};
PyMethodDef futopt_accounting_methods[] = {{nullptr, nullptr, 0, nullptr}};

}  // namespace dorvi_qev::sdk
