#pragma once
// The four login-side request bodies: both phases of the certificate login, the password-only
// login and the market-data authorisation. They are bare records, not Commands: no account, no
// common block, never signed.
//
// Bodies: `to_body(rec)` gives the JSON object that is sent; `to_masked_body(rec)` the same object
// with every secret value replaced by <redacted>, for log lines. Secret fields are SecretText, so
// every text form (`schema::debug(rec)` included) prints them as <redacted> too.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "schema/json.hpp"
#include "schema/record.hpp"
#include "schema/secret_text.hpp"
#include "schema/text_form.hpp"

namespace sdk_core::models::auth {

inline constexpr std::string_view login_clerk = "32800";      // certificate login
inline constexpr std::string_view dma_login_clerk = "32801";  // password-only login
inline constexpr std::string_view realtime_code = "GRELM";

// "Grelm_Py_API," followed by the SDK version: the client identifier sent as "_clid".
std::string client_id(std::string_view sdk_version);

struct AuthenticatePhase1 {
    static constexpr std::string_view operation = "AthMFAAUTHN";

    std::int32_t domn = 0;
    std::int32_t mode = 0;
    std::int32_t auca = 0;
    std::string personal_id;
    std::int32_t auno = 0;
    schema::SecretText password;
    std::string version;
    std::string clerk;
    std::int32_t is_json = 1;

    static AuthenticatePhase1 make(std::string personal_id, std::string password, std::string_view sdk_version);
};

struct AuthenticatePhase2 {
    static constexpr std::string_view operation = "AthMFAAUTHN";

    std::int32_t domn = 0;
    std::int32_t mode = 0;
    std::int32_t auca = 0;
    std::string personal_id;
    std::int32_t auno = 0;
    std::string plaintext;
    // The same for every login with one certificate: a replayable credential, so kept out of logs.
    schema::SecretText signature;
    std::string clerk;
    std::string serial;
    std::int32_t is_json = 1;

    static AuthenticatePhase2 make(std::string personal_id, std::string signature, std::string serial);
};

struct DMAAuthenticate {
    static constexpr std::string_view operation = "AthPWDAUTHN";

    std::string personal_id;
    std::int32_t auno = 0;
    schema::SecretText auin;
    std::string clerk;
    std::string version;
    std::int32_t is_json = 1;

    static DMAAuthenticate make(std::string personal_id, std::string password, std::string_view sdk_version);
};

struct AuthEncrypt {
    static constexpr std::string_view operation = "Ath3rdAUTHN";

    std::string code;
    std::int32_t is_json = 1;

    static AuthEncrypt make();
};

template <class T>
concept LoginRequest = std::is_same_v<T, AuthenticatePhase1> || std::is_same_v<T, AuthenticatePhase2> ||
    std::is_same_v<T, DMAAuthenticate> || std::is_same_v<T, AuthEncrypt>;

namespace detail {

template <class T>
Json write_body(const T& rec, bool masked) {
    Json body = Json::object();
    schema::for_each_field<T>([&](const auto& def) {
        using Def = std::remove_cvref_t<decltype(def)>;
        using M = typename Def::member_type;
        const auto& value = rec.*Def::pointer;
        if constexpr (std::is_same_v<M, schema::SecretText>) {
            body[std::string(def.key)] = masked ? std::string(schema::SecretText::mask) : value.reveal();
        } else {
            static_assert(std::is_same_v<M, std::string> || std::is_same_v<M, std::int32_t>, "no wire form");
            body[std::string(def.key)] = value;
        }
    });
    return body;
}

}  // namespace detail

// The body as sent: every key of the record, texts as JSON strings, integers as JSON integers.
template <LoginRequest T>
Json to_body(const T& rec) {
    return detail::write_body(rec, false);
}

// The body with the values of secret_keys<T>() replaced by <redacted>: what log lines may show.
template <LoginRequest T>
Json to_masked_body(const T& rec) {
    return detail::write_body(rec, true);
}

// The body keys whose values must never be logged. Never freed, like the decoding key tables: a
// login may still be logging while the process ends.
template <LoginRequest T>
const std::vector<std::string_view>& secret_keys() {
    static const auto& keys = *new std::vector<std::string_view>([] {
        std::vector<std::string_view> out;
        schema::for_each_field<T>([&](const auto& def) {
            using Def = std::remove_cvref_t<decltype(def)>;
            if constexpr (std::is_same_v<typename Def::member_type, schema::SecretText>) out.push_back(def.key);
        });
        return out;
    }());
    return keys;
}

}  // namespace sdk_core::models::auth

namespace sdk_core::schema {

QEV_RECORD(models::auth::AuthenticatePhase1, "AuthenticatePhase1",
           {
               QEV_FIELD(domn),
               QEV_FIELD(mode),
               QEV_FIELD(auca),
               QEV_FIELD(personal_id, "ptid"),
               QEV_FIELD(auno),
               QEV_FIELD(password, "auin"),
               QEV_FIELD(version, "_clid"),
               QEV_FIELD(clerk),
               QEV_FIELD(is_json, "_json"),
           });

QEV_RECORD(models::auth::AuthenticatePhase2, "AuthenticatePhase2",
           {
               QEV_FIELD(domn),
               QEV_FIELD(mode),
               QEV_FIELD(auca),
               QEV_FIELD(personal_id, "ptid"),
               QEV_FIELD(auno),
               QEV_FIELD(plaintext, "auin"),
               QEV_FIELD(signature, "auth"),
               QEV_FIELD(clerk),
               QEV_FIELD(serial, "ause"),
               QEV_FIELD(is_json, "_json"),
           });

QEV_RECORD(models::auth::DMAAuthenticate, "DMAAuthenticate",
           {QEV_FIELD(personal_id, "ptid"), QEV_FIELD(auno), QEV_FIELD(auin), QEV_FIELD(clerk),
            QEV_FIELD(version, "_clid"), QEV_FIELD(is_json, "_json")});

QEV_RECORD(models::auth::AuthEncrypt, "AuthEncrypt", {QEV_FIELD(code, "auau"), QEV_FIELD(is_json, "_json")});

}  // namespace sdk_core::schema
