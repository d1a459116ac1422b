// The C++ side of the fake trading service: start-up, control commands and the client
// certificates it issues.
#include "support/fake_service.hpp"

#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "cert/cert.hpp"

namespace fake_service_support_test {
namespace {

using nlohmann::json;
using qev_test::FakeService;

// The zero counts hold only while no earlier test in this process has connected to the shared
// service.
TEST(FakeServiceSupportTest, StartsAndAnswersControlCommands) {
    FakeService& svc = FakeService::shared();
    EXPECT_EQ(svc.url(), "wss://localhost:" + std::to_string(svc.port()) + "/TASP/XCPXWS");
    EXPECT_TRUE(std::filesystem::exists(svc.ca_file()));
    EXPECT_EQ(svc.connections(), 0);
    EXPECT_EQ(svc.pings(), 0);
    EXPECT_TRUE(svc.received().empty());
    // A script entry names the operation, the reply body to answer with and how many times it
    // applies.
    svc.script({{"oprn", "GetXBFTXOrd"}, {"reply", qev_test::reply_body("GetXBFTXOrd", 7, "查無資料")}, {"times", 1}});

    // Each refused command raises std::runtime_error and leaves the service running.
    EXPECT_THROW(svc.call("nonsense"), std::runtime_error);
    EXPECT_THROW(svc.fault("sideways"), std::runtime_error);
    EXPECT_THROW(svc.script({{"oprn", "X"}}), std::runtime_error);  // neither reply, html nor no_reply
    EXPECT_EQ(svc.connections(), 0);                                // still usable after refusals
}

TEST(FakeServiceSupportTest, IssuedCertificateLoadsWithTheSameSerialText) {
    FakeService& svc = FakeService::shared();
    // The serial passed to issue_cert comes back from add_user as text, and it must equal the
    // serial text of the loaded p12.
    const json issued = svc.issue_cert("A123456789", {{"password", "secret"}, {"serial", 1000}});
    const std::string serial =
        svc.add_user({{"personal_id", "A123456789"}, {"password", "pw"}, {"cert_pem", issued.at("cert_pem")}});
    EXPECT_EQ(serial, "1000");

    auto cert = sdk_core::cert::Cert::load(issued.at("p12_path").get<std::string>(), "secret");
    ASSERT_TRUE(cert.has_value());
    EXPECT_EQ((*cert)->serial_text(), serial);
    EXPECT_TRUE((*cert)->subject_matches("A123456789"));
}

// A service owned by the test object ends its process in the destructor and reaps it. After that,
// kill with signal 0 fails with ESRCH.
TEST(FakeServiceSupportTest, ProcessEndsWithTheObject) {
    pid_t pid = -1;
    {
        FakeService own;
        pid = own.pid();
        ASSERT_TRUE(own.alive());
    }
    EXPECT_EQ(::kill(pid, 0), -1);  // reaped, not a zombie
    EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace fake_service_support_test
