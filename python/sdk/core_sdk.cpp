/*
 * Builds CoreSDK objects and hands out the four trading objects through read-only attributes.
 * core_sdk_new parses the optional url and creates the SdkCore with the sending end of a fresh
 * callback channel. It then places the CoreSdk value in a newly allocated Python object, and only
 * after that starts the callback thread with the receiving end, sharing the slots and stop flag
 * with it. Each attribute read wraps a trading object holding another reference to the same
 * SharedCore, so the core outlives CoreSDK while any of them is alive.
 */
#include "sdk/core_sdk.hpp"

#include <array>
#include <optional>
#include <string>

#include "domain/endpoints.hpp"
#include "framework/args.hpp"
#include "framework/errors.hpp"
#include "logging/logging.hpp"
#include "sdk/exit_hook.hpp"

namespace dorvi_qev::sdk {

namespace {

using framework::guarded_object;
using framework::PyRef;
using framework::Signature;

constexpr std::array<std::string_view, 1> url_params = {"url"};

// The value is read under a shared borrow of self; T{{core}} copies the shared pointer into the
// TradingObject base.
template <class T>
PyObject* trading_object(PyObject* self, void*) {
    return guarded_object([&] {
        framework::SharedBorrow<CoreSdk> borrow(self);
        return framework::wrap(T{{borrow.value().core}});
    });
}

}  // namespace

PyObject* core_sdk_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return guarded_object([&]() -> PyObject* {
        settle_exit_hook();
        const auto slots = framework::parse_arguments(Signature{"CoreSDK", "__new__", url_params, 0}, args, kwargs);
        const auto url = framework::extract_argument<std::optional<std::string>>(slots[0], "url");
        (void)sdk_core::logging::setup_logging(2);  // a failure to set up logging is not the caller's
        auto [sender, receiver] = sdk_core::channel::make_channel<sdk_core::session::CallbackEvent>();
        auto created = sdk_core::session::SdkCore::create(
            std::string(sdk_core::domain::version),
            url ? std::string_view(*url) : sdk_core::domain::trading_service_url, std::move(sender));
        // A core that cannot be created becomes a ValueError with the error's display text, before
        // any Python object exists.
        if (!created) framework::raise(PyExc_ValueError, created.error().display());

        CoreSdk value;
        value.core = std::make_shared<SharedCore>();
        value.core->core = std::move(*created);
        value.callback_slots = std::make_shared<CallbackSlots>();
        value.stop_flag = std::make_shared<std::atomic<bool>>(false);

        auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
        PyRef obj = PyRef::steal(alloc(type, 0));
        if (!obj) throw framework::PythonError{};  // the value's release stops nothing yet: no thread started
        auto* o = framework::as_object<CoreSdk>(obj.get());
        o->borrow = 0;
        // Copies for the thread, taken before the value is moved into the object.
        auto callback_slots = value.callback_slots;
        auto stop = value.stop_flag;
        // alloc gives raw storage, so the value is move-constructed in place.
        new (&o->value) CoreSdk(std::move(value));
        // A thread that cannot start fails the construction; the object's release lets the core go.
        start_callback_thread(std::move(receiver), std::move(callback_slots), std::move(stop));
        return obj.release();
    });
}

// With no setter the four attributes are read-only; the closing all-null row ends the table for
// CPython.
PyGetSetDef core_sdk_getset[] = {
    {"stock", &trading_object<Stock>, nullptr, "", nullptr},
    {"accounting", &trading_object<Accounting>, nullptr, "", nullptr},
    {"futopt", &trading_object<Futopt>, nullptr,
     "Future / Option trading function\nFunction include : place_order() ,  modify_price(), cancel_order() …etc",
     nullptr},
    {"futopt_accounting", &trading_object<FutoptAccounting>, nullptr,
     "Future / Option account data query\nFunction include : query_hybrid_position(), query_single_position(), "
     "close_record(), query_margin_equity()",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace dorvi_qev::sdk
