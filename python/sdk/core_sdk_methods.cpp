// The methods of CoreSDK: login, logout, the market-data token, event recovery and the
// registration of the callables. Each keeps the interpreter lock for the whole call, network
// exchanges included, and the core too, but for the logins, which let it go before each of the
// symbol-map loads that follow them.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "model/account.hpp"
#include "model/recover.hpp"
#include "operations/auth/login.hpp"
#include "operations/futopt/symbol_maps.hpp"
#include "operations/recovery/event_recovery.hpp"
#include "sdk/method_row.hpp"

namespace dorvi_qev::sdk {

namespace {

namespace auth = sdk_core::operations::auth;
namespace futopt_ops = sdk_core::operations::futopt;
namespace recovery = sdk_core::operations::recovery;
using sdk_core::session::SdkCore;

// Either login, then the futures/options symbol maps that the futures/options calls need; the
// core is let go between the three, the interpreter lock is held throughout.
auth::LoginResult login(const CoreSdk& sdk, std::string personal_id, std::string password, std::string cert_path,
                        std::optional<std::string> cert_pass) {
    return futopt_ops::login_then_load_symbol_maps(*sdk.core, [&](SdkCore& core) {
        return auth::login(core, std::move(personal_id), std::move(password), std::move(cert_path),
                           std::move(cert_pass));
    });
}

auth::LoginResult dma_login(const CoreSdk& sdk, std::string personal_id, std::string password) {
    return futopt_ops::login_then_load_symbol_maps(
        *sdk.core, [&](SdkCore& core) { return auth::dma_login(core, std::move(personal_id), std::move(password)); });
}

// One registration per slot of CallbackSlots.
template <std::size_t Slot>
void set_callback(const CoreSdk& sdk, PyObject* callback) {
    sdk.callback_slots->set(Slot, callback);
}

// "set_on_order(callback)": the signature of the setter of a report kind's slot, from its row.
template <std::size_t Slot>
constexpr auto setter_signature() {
    constexpr std::string_view name = sdk_core::session::report_rows[Slot].setter;
    constexpr std::string_view params = "(callback)";
    char text[name.size() + params.size() + 1]{};
    std::copy(params.begin(), params.end(), std::copy(name.begin(), name.end(), text));
    return Text(text);
}

template <std::size_t Slot>
PyMethodDef report_setter() {
    return plain_method<CoreSdk, setter_signature<Slot>(), set_callback<Slot>>("");
}

constexpr const char* login_doc =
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

// The setters of the report kinds' slots stand in the order of the slots, after the other methods.
template <class ReportSlots>
struct CoreSdkMethods;
template <std::size_t... ReportSlot>
struct CoreSdkMethods<std::index_sequence<ReportSlot...>> {
    static inline PyMethodDef table[] = {
        method<CoreSdk, "dma_login(personal_id, pass)", dma_login>(""),
        plain_method<CoreSdk, "logout()", auth::logout>(""),
        method<CoreSdk, "login(personal_id, pass, cert_path, cert_pass=None)", login>(login_doc),
        plain_method<CoreSdk, "exchange_realtime_token()", auth::exchange_realtime_token>(""),
        method<CoreSdk, "recover_event_data()", recovery::recover_event_data>(""),
        report_setter<ReportSlot>()...,
        plain_method<CoreSdk, "set_on_event(callback)", set_callback<CallbackSlots::event_slot>>(""),
        end_of_table,
    };
};

}  // namespace

PyMethodDef* const core_sdk_methods =
    CoreSdkMethods<std::make_index_sequence<sdk_core::session::report_kind_count>>::table;

}  // namespace dorvi_qev::sdk
