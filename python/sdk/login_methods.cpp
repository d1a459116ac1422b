// The login, logout, token and recovery methods of CoreSDK. Each keeps the interpreter lock for
// the whole call, network exchanges included, and takes the core's lock only around each core
// operation.
#include <array>
#include <optional>
#include <string>

#include "framework/args.hpp"
#include "framework/errors.hpp"
#include "model/account.hpp"
#include "model/recover.hpp"
#include "model/result.hpp"
#include "operations/auth/login.hpp"
#include "operations/futopt/symbol_maps.hpp"
#include "operations/recovery/event_recovery.hpp"
#include "sdk/core_sdk.hpp"

namespace dorvi_qev::sdk {

namespace {

namespace auth = sdk_core::operations::auth;
namespace symbol_maps = sdk_core::operations::futopt;
using framework::extract_argument;
using framework::guarded_object;
using framework::PyRef;
using framework::Signature;
using sdk_core::session::SdkCore;

// Python entry points for CoreSDK's login, DMA login, logout, realtime-token exchange and event
// recovery. Each one runs inside guarded_object: it parses its arguments against a named parameter
// list, borrows the CoreSdk through SharedBorrow, and runs one sdk_core operation through
// with_core on the shared core. The outcome then goes back to Python as an object. After a
// successful login of either kind, both symbol maps are loaded before the result is returned.
constexpr std::array<std::string_view, 4> login_params = {"personal_id", "pass", "cert_path", "cert_pass"};
// The names in these lists line up with the slots that each method reads by index: slots[0] is
// personal_id and slots[1] is pass. In login's list, cert_pass is fourth, and it is the only
// argument extracted as an optional.
constexpr std::array<std::string_view, 2> dma_login_params = {"personal_id", "pass"};

// After a login of either kind; the futures/options calls need the maps, the login does not.
void load_symbol_maps(SharedCore& shared) {
    (void)with_core(shared, [](SdkCore& core) { return symbol_maps::load_option_symbol_map(core); });
    (void)with_core(shared, [](SdkCore& core) { return symbol_maps::load_future_symbol_map(core); });
}

// A failed login returns model::failure with the error's display text and skips the map loads. A
// successful one loads both symbol maps first, then wraps the converted result in model::success.
// The map loads' own results are discarded, so the login reports success even when a load fails.
PyObject* login_result(SharedCore& shared, const auth::LoginResult& result) {
    if (!result) return model::failure(result.error().display());
    load_symbol_maps(shared);
    return model::success(PyRef::steal(framework::to_py(*result)));
}

// The returned reference comes through the borrow, and each method keeps that borrow as a named
// local until its last use of the reference.
SharedCore& shared_core(const framework::SharedBorrow<CoreSdk>& borrow) { return *borrow.value().core; }

}  // namespace

PyObject* core_sdk_login(PyObject* self, PyObject* args, PyObject* kwargs) {
    return guarded_object([&]() -> PyObject* {
        const auto slots = framework::parse_arguments(Signature{"CoreSDK", "login", login_params, 3}, args, kwargs);
        auto personal_id = extract_argument<std::string>(slots[0], "personal_id");
        auto password = extract_argument<std::string>(slots[1], "pass");
        auto cert_path = extract_argument<std::string>(slots[2], "cert_path");
        auto cert_pass = extract_argument<std::optional<std::string>>(slots[3], "cert_pass");
        // The SDK object is borrowed only after every argument has been extracted, so argument
        // errors are met first.
        framework::SharedBorrow<CoreSdk> borrow(self);
        auto& shared = shared_core(borrow);
        // The login runs in its own with_core call; each map load in login_result makes a separate
        // one after this call has returned.
        const auto result = with_core(shared, [&](SdkCore& core) {
            return auth::login(core, std::move(personal_id), std::move(password), std::move(cert_path),
                               std::move(cert_pass));
        });
        return login_result(shared, result);
    });
}

PyObject* core_sdk_dma_login(PyObject* self, PyObject* args, PyObject* kwargs) {
    return guarded_object([&]() -> PyObject* {
        const auto slots =
            framework::parse_arguments(Signature{"CoreSDK", "dma_login", dma_login_params, 2}, args, kwargs);
        auto personal_id = extract_argument<std::string>(slots[0], "personal_id");
        auto password = extract_argument<std::string>(slots[1], "pass");
        framework::SharedBorrow<CoreSdk> borrow(self);
        auto& shared = shared_core(borrow);
        const auto result = with_core(shared, [&](SdkCore& core) {
            return auth::dma_login(core, std::move(personal_id), std::move(password));
        });
        return login_result(shared, result);
    });
}

PyObject* core_sdk_logout(PyObject* self, PyObject*) {
    return guarded_object([&]() -> PyObject* {
        framework::SharedBorrow<CoreSdk> borrow(self);
        // Logout's bool goes back to Python as it is, not wrapped in a success or failure result.
        const bool done = with_core(shared_core(borrow), [](SdkCore& core) { return auth::logout(core); });
        return framework::to_py(done);
    });
}

PyObject* core_sdk_exchange_realtime_token(PyObject* self, PyObject*) {
    return guarded_object([&]() -> PyObject* {
        framework::SharedBorrow<CoreSdk> borrow(self);
        const auto token =
            with_core(shared_core(borrow), [](SdkCore& core) { return auth::exchange_realtime_token(core); });
        // Unlike login and recovery, a failed exchange raises ValueError with the error's display
        // text rather than returning a failure result.
        if (!token) framework::raise(PyExc_ValueError, token.error().display());
        return framework::to_py(*token);
    });
}

PyObject* core_sdk_recover_event_data(PyObject* self, PyObject*) {
    return guarded_object([&]() -> PyObject* {
        framework::SharedBorrow<CoreSdk> borrow(self);
        const auto entries = with_core(shared_core(borrow), [](SdkCore& core) {
            return sdk_core::operations::recovery::recover_event_data(core);
        });
        // A failed recovery returns a failure result that carries the error's display text. A
        // successful one converts the recovered entries and wraps them in model::success.
        if (!entries) return model::failure(entries.error().display());
        return model::success(PyRef::steal(framework::to_py(*entries)));
    });
}

}  // namespace dorvi_qev::sdk
