#pragma once
// CoreSDK, the object a program starts from, and the four trading objects it hands out. All of
// them share one SdkCore behind one mutex; the core lives until the last of them is released.
#include <Python.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <tuple>

#include "framework/pyclass.hpp"
#include "sdk/callback.hpp"
#include "session/sdk_core.hpp"

namespace dorvi_qev::sdk {

// The core behind the mutex that every call takes (after the interpreter lock, or with it given up).
using sdk_core::session::SharedCore;

struct TradingObject {
    std::shared_ptr<SharedCore> core;
};
struct Stock : TradingObject {};
struct Accounting : TradingObject {};
struct Futopt : TradingObject {};
struct FutoptAccounting : TradingObject {};

struct CoreSdk {
    std::shared_ptr<SharedCore> core;
    std::shared_ptr<CallbackSlots> callback_slots;
    std::shared_ptr<std::atomic<bool>> stop_flag;

    CoreSdk() = default;
    CoreSdk(CoreSdk&&) noexcept = default;
    CoreSdk& operator=(CoreSdk&&) noexcept = default;
    // Event delivery ends with the object; the core lives on while trading objects hold it.
    ~CoreSdk() {
        if (stop_flag) stop_flag->store(true);
    }
};

PyObject* core_sdk_new(PyTypeObject* type, PyObject* args, PyObject* kwargs);
// The method tables, one row per method (method_row.hpp), in the *_methods.cpp files.
extern PyMethodDef* const core_sdk_methods;
extern PyGetSetDef core_sdk_getset[];
extern PyMethodDef stock_methods[];
extern PyMethodDef accounting_methods[];
extern PyMethodDef futopt_methods[];
extern PyMethodDef futopt_accounting_methods[];

// Runs the body with the core locked.
template <class F>
auto with_core(SharedCore& shared, F&& body) {
    std::lock_guard lock(shared.mutex);
    return body(*shared.core);
}

}  // namespace dorvi_qev::sdk

// The binding classes are records without fields: a name for their Python class.
namespace sdk_core::schema {
QEV_RECORD(dorvi_qev::sdk::CoreSdk, "CoreSDK", {});
QEV_RECORD(dorvi_qev::sdk::Stock, "Stock", {});
QEV_RECORD(dorvi_qev::sdk::Accounting, "Accounting", {});
QEV_RECORD(dorvi_qev::sdk::Futopt, "Futopt", {});
QEV_RECORD(dorvi_qev::sdk::FutoptAccounting, "FutoptAccounting", {});
}  // namespace sdk_core::schema

template <>
struct dorvi_qev::framework::ClassSpec<dorvi_qev::sdk::CoreSdk> {
    static constexpr std::string_view name = "CoreSDK";
    static constexpr TextForm text_form = TextForm::Default;
    static constexpr bool subclassable = true;
    static constexpr auto new_slot = &dorvi_qev::sdk::core_sdk_new;
    static constexpr std::string_view text_signature = "(url=None)";
    static inline PyMethodDef* const methods = dorvi_qev::sdk::core_sdk_methods;
    static constexpr PyGetSetDef* getset = dorvi_qev::sdk::core_sdk_getset;
    // The callables: a program's object that holds its CoreSDK and registers its own methods on
    // it makes a cycle, which the collector must be able to break.
    static int traverse(dorvi_qev::sdk::CoreSdk& sdk, visitproc visit, void* arg) {
        return sdk.callback_slots ? sdk.callback_slots->traverse(visit, arg) : 0;
    }
    static void clear(dorvi_qev::sdk::CoreSdk& sdk) {
        if (sdk.callback_slots) sdk.callback_slots->clear();
    }
};

template <>
struct dorvi_qev::framework::ClassSpec<dorvi_qev::sdk::Stock> {
    static constexpr std::string_view name = "Stock";
    static constexpr std::string_view doc =
        "Stock trading function\n\nFunction include : place_order() ,  modify_price(), cancel_order() …etc";
    static constexpr TextForm text_form = TextForm::Default;
    static constexpr PyMethodDef* methods = dorvi_qev::sdk::stock_methods;
};

template <>
struct dorvi_qev::framework::ClassSpec<dorvi_qev::sdk::Accounting> {
    static constexpr std::string_view name = "Accounting";
    static constexpr std::string_view doc =
        "Stock account data query\n\nFunction include : inventories(), realized_gains_and_loses(), "
        "maintenance().....etc";
    static constexpr TextForm text_form = TextForm::Default;
    static constexpr PyMethodDef* methods = dorvi_qev::sdk::accounting_methods;
};

template <>
struct dorvi_qev::framework::ClassSpec<dorvi_qev::sdk::Futopt> {
    static constexpr std::string_view name = "Futopt";
    static constexpr TextForm text_form = TextForm::Default;
    static constexpr PyMethodDef* methods = dorvi_qev::sdk::futopt_methods;
};

template <>
struct dorvi_qev::framework::ClassSpec<dorvi_qev::sdk::FutoptAccounting> {
    static constexpr std::string_view name = "FutoptAccounting";
    static constexpr std::string_view doc = "Futopt account data query\n";
    static constexpr TextForm text_form = TextForm::Default;
    static constexpr PyMethodDef* methods = dorvi_qev::sdk::futopt_accounting_methods;
};
