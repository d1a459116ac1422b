// Test-only module: the class framework exercised through a record of its own.
#include <Python.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "domain/condition_enums.hpp"
#include "domain/shared_records.hpp"
#include "domain/trading_enums.hpp"
#include "framework/args.hpp"
#include "framework/errors.hpp"
#include "framework/pyclass.hpp"
#include "model/account.hpp"
#include "model/result.hpp"

namespace probe {

// One field of every kind the framework converts.
struct Probe {
    std::string text;
    std::int64_t big = 0;
    std::int32_t small = 0;
    double number = 0;
    bool flag = false;
    sdk_core::domain::BSAction side{};
    std::vector<sdk_core::domain::shared::Account> accounts;
    // The one field after the first seven constructor arguments, so a call may leave it out.
    std::optional<double> price;
};

}  // namespace probe

// Lists the fields in declaration order; only text carries a doc string, and the defaults give
// every field the same keyed and writable settings.
template <>
struct sdk_core::schema::Describe<probe::Probe> {
    using record_type = probe::Probe;
    static constexpr std::string_view name = "Probe";
    static constexpr FieldDefaults defaults{.keyed = false, .writable = true};
    static constexpr auto fields = std::tuple{
        QEV_FIELD(text).doc("文字"), QEV_FIELD(big),   QEV_FIELD(small),
        QEV_FIELD(number),           QEV_FIELD(flag),  QEV_FIELD(side),
        QEV_FIELD(accounts),         QEV_FIELD(price),
    };
};

template <>
struct dorvi_qev::framework::ClassSpec<probe::Probe> {
    static constexpr TextForm text_form = TextForm::Record;
    // The positional order of the constructor's arguments. With required = 7, every argument but
    // price must be given.
    static constexpr std::array<std::string_view, 8> constructor = {"text", "big",  "small",    "number",
                                                                    "flag", "side", "accounts", "price"};
    static constexpr std::size_t required = 7;
};

namespace {

using namespace dorvi_qev::framework;
using dorvi_qev::framework::PyRef;
using sdk_core::domain::shared::Account;

// Its size is also passed as the required count, so all four parameters are mandatory.
constexpr std::array<std::string_view, 4> kAccountParams = {"name", "branch_no", "account", "account_type"};

// account(name, branch_no, account, account_type) -> a login Account
PyObject* account(PyObject*, PyObject* args, PyObject* kwargs) {
    return guarded_object([&] {
        const Signature sig{"Probe", "account", kAccountParams, kAccountParams.size()};
        // Positional and keyword arguments end up in slots in kAccountParams order, so slots[i]
        // belongs to the i-th name.
        const auto slots = parse_arguments(sig, args, kwargs);
        Account a;
        a.name = extract_argument<std::string>(slots[0], "name");
        a.branch_no = extract_argument<std::string>(slots[1], "branch_no");
        a.account = extract_argument<std::string>(slots[2], "account");
        a.account_type = extract_argument<std::string>(slots[3], "account_type");
        return wrap(std::move(a));
    });
}

// success(data) -> CustomReturnType holding that very object
PyObject* success(PyObject*, PyObject* data) {
    // A METH_O argument is a borrowed reference, so borrow rather than steal leaves the caller's
    // count as it was.
    return guarded_object([&] { return dorvi_qev::model::success(PyRef::borrow(data)); });
}

// failure(message) -> CustomReturnType of a failed call
PyObject* failure(PyObject*, PyObject* message) {
    return guarded_object([&] { return dorvi_qev::model::failure(from_py<std::string>(message)); });
}

// futopt_condition_members() -> a member of each enumeration class that only a record field brings
PyObject* futopt_condition_members(PyObject*, PyObject*) {
    return guarded_object([] {
        namespace cc = sdk_core::domain;
        // Each wrap gives a new reference that the PyRef owns. If either is null the function
        // returns null, and PyTuple_Pack takes references of its own.
        PyRef order_type = PyRef::steal(wrap(cc::FutOptConditionOrderType::New));
        PyRef price_type = PyRef::steal(wrap(cc::FutOptConditionPriceType::Limit));
        if (!order_type || !price_type) return static_cast<PyObject*>(nullptr);
        return PyTuple_Pack(2, order_type.get(), price_type.get());
    });
}

PyMethodDef functions[] = {
    {"futopt_condition_members", &futopt_condition_members, METH_NOARGS, nullptr},
    {"account", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&account)), METH_VARARGS | METH_KEYWORDS,
     nullptr},
    {"success", &success, METH_O, nullptr},
    {"failure", &failure, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "_qev_framework_probe", nullptr, -1, functions, nullptr, nullptr, nullptr, nullptr};

int add_type(PyObject* module, const char* name, PyObject* type) {
    // A null type (failed registration) returns -1 without a call. PyModule_AddObjectRef adds its
    // own reference, so the caller keeps its own.
    return type ? PyModule_AddObjectRef(module, name, type) : -1;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__qev_framework_probe() {
    return guarded_object([]() -> PyObject* {
        PyRef module = PyRef::steal(PyModule_Create(&module_def));
        if (!module) return nullptr;
        // Registration stops at the first failure, and the PyRef drops the half-built module.
        // BSAction is added so values of the side field have their class in the module.
        if (add_type(module.get(), "Probe", type_for_registration<probe::Probe>()) < 0 ||
            add_type(module.get(), "BSAction", type_for_registration<sdk_core::domain::BSAction>()) < 0)
            return nullptr;
        // Ownership passes to the interpreter; without release the PyRef would free the module on
        // return.
        return module.release();
    });
}
