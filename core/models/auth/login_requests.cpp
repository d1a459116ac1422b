/*
 * Builds the four login request records with their fixed fields set and every other field left at
 * its zero default, ready for the header's to_body and to_masked_body. The password and the
 * phase-2 signature are wrapped as SecretText as they arrive, so they print as <redacted> in every
 * text form.
 */
#include "models/auth/login_requests.hpp"

#include <utility>

namespace sdk_core::models::auth {

// Appends the version exactly as given, with no check, so an empty version leaves the identifier
// ending in its comma.
std::string client_id(std::string_view sdk_version) {
    std::string id = "Grelm_";
    id += "Py";
    id += "_API,";
    id += sdk_version;
    return id;
}

AuthenticatePhase1 AuthenticatePhase1::make(std::string personal_id, std::string password,
                                            std::string_view sdk_version) {
    AuthenticatePhase1 r;
    r.personal_id = std::move(personal_id);
    r.password = schema::SecretText(std::move(password));
    r.version = client_id(sdk_version);
    r.clerk = login_clerk;
    return r;
}

AuthenticatePhase2 AuthenticatePhase2::make(std::string personal_id, std::string signature, std::string serial) {
    AuthenticatePhase2 r;
    // The copy has to come before personal_id is moved from; swapping the two lines would send an
    // empty auin, since plaintext is written under that key.
    r.plaintext = personal_id;
    r.personal_id = std::move(personal_id);
    r.signature = schema::SecretText(std::move(signature));
    r.serial = std::move(serial);
    r.clerk = login_clerk;
    // The only domn/mode/auca difference from phase 1, which keeps auca at 0.
    r.auca = 100;
    return r;
}

DMAAuthenticate DMAAuthenticate::make(std::string personal_id, std::string password, std::string_view sdk_version) {
    DMAAuthenticate r;
    r.personal_id = std::move(personal_id);
    r.auin = schema::SecretText(std::move(password));
    r.clerk = dma_login_clerk;
    r.version = client_id(sdk_version);
    return r;
}

AuthEncrypt AuthEncrypt::make() {
    AuthEncrypt r;
    r.code = realtime_code;
    return r;
}

}  // namespace sdk_core::models::auth
