#include "sdk/core_sdk.hpp"

#include <array>
#include <optional>
#include <string>

#include "domain/endpoints.hpp"
#include "framework/args.hpp"
#include "framework/errors.hpp"
#include "logging/logging.hpp"

namespace dorvi_qev::sdk {

namespace {

using framework::guarded_object;
using framework::PyRef;
using framework::Signature;

constexpr std::array<std::string_view, 1> url_params = {"url"};
constexpr std::array<std::string_view, 1> callback_params = {"callback"};

// One registration method per slot.
template <std::size_t Slot>
PyObject* set_callback(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr std::array<std::string_view, CallbackSlots::count> names = {
        "set_on_order",       "set_on_order_changed",        "set_on_filled", "set_on_futopt_order",
        "set_on_order_futopt_changed", "set_on_futopt_filled", "set_on_event"};
    return guarded_object([&]() -> PyObject* {
        const auto slots = framework::parse_arguments(Signature{"CoreSDK", names[Slot], callback_params, 1}, args, kwargs);
        framework::SharedBorrow<CoreSdk> borrow(self);
        borrow.value().callback_slots->set(Slot, slots[0]);
        Py_RETURN_NONE;
    });
}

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
        const auto slots = framework::parse_arguments(Signature{"CoreSDK", "__new__", url_params, 0}, args, kwargs);
        const auto url = framework::extract_argument<std::optional<std::string>>(slots[0], "url");
        (void)sdk_core::logging::setup_logging(2);  // a failure to set up logging is not the caller's
        auto [sender, receiver] = sdk_core::channel::make_channel<sdk_core::session::CallbackEvent>();
        auto created = sdk_core::session::SdkCore::create(
            std::string(sdk_core::domain::version),
            url ? std::string_view(*url) : sdk_core::domain::trading_service_url, std::move(sender));
        if (!created) framework::raise(PyExc_ValueError, created.error().display());

        CoreSdk value;
        value.core = std::make_shared<SharedCore>();
        value.core->core = std::move(*created);
        value.callback_slots = std::make_shared<CallbackSlots>();
        value.stop_flag = std::make_shared<std::atomic<bool>>(false);

        auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
        PyObject* obj = alloc(type, 0);
        if (!obj) throw framework::PythonError{};  // the value's release stops nothing yet: no thread started
        start_callback_thread(std::move(receiver), value.callback_slots, value.stop_flag);
        auto* o = framework::as_object<CoreSdk>(obj);
        o->borrow = 0;
        new (&o->value) CoreSdk(std::move(value));
        return obj;
    });
}

constexpr char login_doc[] =
    "login($self, personal_id, pass, cert_path, cert_pass=None)\n--\n\n"
    "Login Dorvi Qev with Your Account\n\nArgs:\npersonal_id( string ) : Your dorvi account ID.\n"
    "password ( string ) : Your dorvi account password\n"
    "cert_path ( string ) : Your certification path where you store\n"
    "cert_pass ( string ) : Your certification password\n\nReturns:\n"
    "A object  having account information ( if it  have multiple account, it will return multiple account)\n\n"
    "For example :\n"
    "Result {\n  is_success: True,\n  message: None,\n  data: [Account {\n    name: \"王小明\",\n"
    "    branch_no: \"6460\",\n    account: \"26\",\n    account_type: \"stock\",\n}, Account {\n"
    "    name: \"王小明\",\n    branch_no: \"6460\",\n    account: \"27\",\n"
    "    account_type: \"stock\",\n}]\n}";

PyMethodDef core_sdk_methods[] = {
    {"dma_login", framework::as_method(&core_sdk_dma_login), METH_VARARGS | METH_KEYWORDS,
     "dma_login($self, personal_id, pass)\n--\n\n"},
    {"logout", &core_sdk_logout, METH_NOARGS, "logout($self)\n--\n\n"},
    {"login", framework::as_method(&core_sdk_login), METH_VARARGS | METH_KEYWORDS, login_doc},
    {"exchange_realtime_token", &core_sdk_exchange_realtime_token, METH_NOARGS,
     "exchange_realtime_token($self)\n--\n\n"},
    {"recover_event_data", &core_sdk_recover_event_data, METH_NOARGS, "recover_event_data($self)\n--\n\n"},
    {"set_on_order", framework::as_method(&set_callback<0>), METH_VARARGS | METH_KEYWORDS,
     "set_on_order($self, callback)\n--\n\n"},
    {"set_on_order_changed", framework::as_method(&set_callback<1>), METH_VARARGS | METH_KEYWORDS,
     "set_on_order_changed($self, callback)\n--\n\n"},
    {"set_on_filled", framework::as_method(&set_callback<2>), METH_VARARGS | METH_KEYWORDS,
     "set_on_filled($self, callback)\n--\n\n"},
    {"set_on_futopt_order", framework::as_method(&set_callback<3>), METH_VARARGS | METH_KEYWORDS,
     "set_on_futopt_order($self, callback)\n--\n\n"},
    {"set_on_order_futopt_changed", framework::as_method(&set_callback<4>), METH_VARARGS | METH_KEYWORDS,
     "set_on_order_futopt_changed($self, callback)\n--\n\n"},
    {"set_on_futopt_filled", framework::as_method(&set_callback<5>), METH_VARARGS | METH_KEYWORDS,
     "set_on_futopt_filled($self, callback)\n--\n\n"},
    {"set_on_event", framework::as_method(&set_callback<6>), METH_VARARGS | METH_KEYWORDS,
     "set_on_event($self, callback)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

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
