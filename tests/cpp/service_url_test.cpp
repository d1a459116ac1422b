// The service URL parser against the WHATWG URL Standard. Every accepted text below is what a
// browser's URL parser (the URL class of Node.js) makes of the input; every refused one is refused
// there too, with the text of the standard's failure that the input runs into.
#include <gtest/gtest.h>

#include <string>

#include "session/config_url.hpp"

namespace service_url_test {
namespace {

using sdk_core::session::parse_service_url;

struct Row {
    const char* input;
    const char* href;   // the normalised URL, or nullptr when refused
    const char* error;  // the refusal's text
};

template <std::size_t N>
void check(const Row (&rows)[N]) {
    for (const auto& row : rows) {
        const auto parsed = parse_service_url(row.input);
        if (row.href) {
            ASSERT_TRUE(parsed) << row.input << ": " << parsed.error();
            EXPECT_EQ(parsed->buffer(), row.href) << row.input;
        } else {
            ASSERT_FALSE(parsed) << row.input << " parsed as " << parsed->buffer();
            EXPECT_EQ(parsed.error(), row.error) << row.input;
        }
    }
}

constexpr const char* ipv4 = "invalid IPv4 address";
constexpr const char* ipv6 = "invalid IPv6 address";
constexpr const char* idna = "invalid international domain name";
constexpr const char* domain_character = "invalid domain character";
constexpr const char* port = "invalid port number";
constexpr const char* empty_host = "empty host";
constexpr const char* no_base = "relative URL without a base";

// A host whose last label is a number is an IPv4 address: one to four parts, each decimal, octal
// (leading 0) or hexadecimal (0x), the last filling the bytes the others leave.
TEST(ServiceUrl, Ipv4Hosts) {
    const Row rows[] = {
        {"wss://127.1:1/", "wss://127.0.0.1:1/", nullptr},
        {"wss://0x7f.1:1/", "wss://127.0.0.1:1/", nullptr},
        {"wss://2130706433:1/", "wss://127.0.0.1:1/", nullptr},
        {"wss://0x7F.0.0.1/", "wss://127.0.0.1/", nullptr},
        {"wss://0177.0.0.1/", "wss://127.0.0.1/", nullptr},
        {"wss://0x7f.00.00.01/", "wss://127.0.0.1/", nullptr},
        {"wss://127.0.1/", "wss://127.0.0.1/", nullptr},
        {"wss://127.65536/", "wss://127.1.0.0/", nullptr},
        {"wss://127.16777215/", "wss://127.255.255.255/", nullptr},
        {"wss://256/", "wss://0.0.1.0/", nullptr},
        {"wss://0xffffffff/", "wss://255.255.255.255/", nullptr},
        {"wss://4294967295/", "wss://255.255.255.255/", nullptr},
        {"wss://0x/", "wss://0.0.0.0/", nullptr},
        {"wss://1.2.3.0x/", "wss://1.2.3.0/", nullptr},
        {"wss://00000000000000000000000000000001/", "wss://0.0.0.1/", nullptr},
        {"wss://0x0000000000000000000001/", "wss://0.0.0.1/", nullptr},
        {"wss://1.2.3.4./", "wss://1.2.3.4/", nullptr},
        // Not a number at the end: a domain.
        {"wss://1.2.3.4../", "wss://1.2.3.4../", nullptr},
        {"wss://foo.1a/", "wss://foo.1a/", nullptr},
        {"wss://127.0.0.1.5:1/", nullptr, ipv4},
        {"wss://1.2.3.4.5/", nullptr, ipv4},
        {"wss://1.2.3.999/x", nullptr, ipv4},
        {"wss://1.256.0.0/", nullptr, ipv4},
        {"wss://4294967296/", nullptr, ipv4},
        {"wss://0x100000000/", nullptr, ipv4},
        {"wss://09/", nullptr, ipv4},
        {"wss://127.0.0.08/", nullptr, ipv4},
        {"wss://08.1/", nullptr, ipv4},
        {"wss://a.09/", nullptr, ipv4},
        {"wss://foo.0x/", nullptr, ipv4},
        {"wss://0.0.0.0x100/", nullptr, ipv4},
    };
    check(rows);
}

TEST(ServiceUrl, Ipv6Hosts) {
    const Row rows[] = {
        {"wss://[::1]:8443/x", "wss://[::1]:8443/x", nullptr},
        {"wss://[0:0:0:0:0:0:0:1]/", "wss://[::1]/", nullptr},
        {"wss://[0::0:1]/", "wss://[::1]/", nullptr},
        {"wss://[::]/", "wss://[::]/", nullptr},
        {"wss://[ABCD::EF]/", "wss://[abcd::ef]/", nullptr},
        {"wss://[1:0:0:2:0:0:0:3]/", "wss://[1:0:0:2::3]/", nullptr},
        {"wss://[0:0:1:0:0:1:0:0]/", "wss://[::1:0:0:1:0:0]/", nullptr},
        {"wss://[1:2:3:4:5:6:7::]/", "wss://[1:2:3:4:5:6:7:0]/", nullptr},
        {"wss://[::2:3:4:5:6:7:8]/", "wss://[0:2:3:4:5:6:7:8]/", nullptr},
        {"wss://[::1.2.3.4]/", "wss://[::102:304]/", nullptr},
        {"wss://[::ffff:127.0.0.1]:8443/x", "wss://[::ffff:7f00:1]:8443/x", nullptr},
        {"wss://[1:2:3:4:5:6:1.2.3.4]/", "wss://[1:2:3:4:5:6:102:304]/", nullptr},
        {"wss://[::1/x", nullptr, ipv6},
        {"wss://[::1]x/", nullptr, ipv6},
        {"wss://[1:2:3:4:5:6:7:8:9]/", nullptr, ipv6},
        {"wss://[1:2:3:4:5:6:7:8:]/", nullptr, ipv6},
        {"wss://[1:2:3:4::5:6:7:8]/", nullptr, ipv6},
        {"wss://[1::2::3]/", nullptr, ipv6},
        {"wss://[:1]/", nullptr, ipv6},
        {"wss://[1:]/", nullptr, ipv6},
        {"wss://[12345::]/", nullptr, ipv6},
        {"wss://[::1.2.3]/", nullptr, ipv6},
        {"wss://[::1.2.3.4.5]/", nullptr, ipv6},
        {"wss://[::01.2.3.4]/", nullptr, ipv6},
        {"wss://[1:2:3:4:5:6:7:1.2.3.4]/", nullptr, ipv6},
        {"wss://[::1%25eth0]/", nullptr, ipv6},
    };
    check(rows);
}

// Names are percent-decoded, mapped by UTS #46 and written in their ASCII form.
TEST(ServiceUrl, DomainHosts) {
    const Row rows[] = {
        {"WSS://LocalHost:443/TASP", "wss://localhost/TASP", nullptr},
        {"wss://例え.jp/x", "wss://xn--r8jz45g.jp/x", nullptr},
        {"wss://例え。jp/x", "wss://xn--r8jz45g.jp/x", nullptr},
        {"wss://%E4%BE%8B/", "wss://xn--fsq/", nullptr},
        {"wss://XN--R8JZ45G.JP/", "wss://xn--r8jz45g.jp/", nullptr},
        {"wss://faß.de/", "wss://xn--fa-hia.de/", nullptr},
        {"wss://Ａ.com/", "wss://a.com/", nullptr},
        {"wss://Ａ%2eb/", "wss://a.b/", nullptr},
        {"wss://例_b/", "wss://xn--_b-pt3c/", nullptr},
        {"wss://a.%C2%AD/", "wss://a./", nullptr},
        {"wss://a%41b/", "wss://aab/", nullptr},
        // The DNS rules on hyphens and empty labels are not the URL's.
        {"wss://a-.com/", "wss://a-.com/", nullptr},
        {"wss://ab--c.com/", "wss://ab--c.com/", nullptr},
        {"wss://a..b/", "wss://a..b/", nullptr},
        {"wss://.a/", "wss://.a/", nullptr},
        {"wss://xn--:1/", nullptr, idna},
        {"wss://x.xn--/", nullptr, idna},
        {"wss://xn--a.com/", nullptr, idna},
        {"wss://ab.xn--zz/", nullptr, idna},
        {"wss://a\u200db.com/", nullptr, idna},  // a zero-width joiner out of its context
        {"wss://%C2%AD/", nullptr, idna},        // maps to nothing at all
        {"wss://a%ffb/", nullptr, idna},         // not UTF-8
        {"wss://ho st/x", nullptr, domain_character},
        {"wss://例 b/", nullptr, domain_character},
        {"wss://%20/", nullptr, domain_character},
        {"wss://a%zzb/", nullptr, domain_character},
        {"wss://ex%00ample/", nullptr, domain_character},
        {"wss://a[b]/", nullptr, domain_character},
        {"file://h:1/x", nullptr, domain_character},
    };
    check(rows);
}

TEST(ServiceUrl, SchemesCredentialsAndPorts) {
    const Row rows[] = {
        {"wss://localhost:8443/TASP/XCPXWS", "wss://localhost:8443/TASP/XCPXWS", nullptr},
        {"WS://H:80", "ws://h/", nullptr},
        {"ws://h:0080/", "ws://h/", nullptr},
        {"wss://h:00000000000000000443/", "wss://h/", nullptr},
        {"wss://h:65535", "wss://h:65535/", nullptr},
        {"wss://h:/x", "wss://h/x", nullptr},
        {"https://h:443/", "https://h/", nullptr},
        {"ftp://h:21/", "ftp://h/", nullptr},
        {"wss:h/x", "wss://h/x", nullptr},
        {"wss:/\\h//a/../b/./c", "wss://h//b/c", nullptr},
        {" wss://h/a b ", "wss://h/a%20b", nullptr},
        {"wss://h\t/\nx", "wss://h/x", nullptr},
        {"wss://u:p@h/", "wss://u:p@h/", nullptr},
        {"wss://u:@h/", "wss://u@h/", nullptr},
        {"wss://:p@h/", "wss://:p@h/", nullptr},
        {"wss://@h/", "wss://h/", nullptr},
        {"wss://a@b@h/", "wss://a%40b@h/", nullptr},
        {"wss://u:p:q@h/", "wss://u:p%3Aq@h/", nullptr},
        {"wss://u p@h/", "wss://u%20p@h/", nullptr},
        {"file://localhost/x", "file:///x", nullptr},
        {"file:x", "file:///x", nullptr},
        {"foo://h/x", "foo://h/x", nullptr},
        {"foo://h", "foo://h", nullptr},
        {"foo:///x", "foo:///x", nullptr},
        {"foo:/a/../b", "foo:/b", nullptr},
        {"mailto:a@b", "mailto:a@b", nullptr},
        {"", nullptr, no_base},
        {"/TASP/XCPXWS", nullptr, no_base},
        {"1wss://h/", nullptr, no_base},
        {"w s://h/", nullptr, no_base},
        {"wss//h", nullptr, no_base},
        {"wss://", nullptr, empty_host},
        {"wss:///", nullptr, empty_host},
        {"wss://u@/", nullptr, empty_host},
        {"wss://:1/", nullptr, empty_host},
        {"foo://u@/", nullptr, empty_host},
        {"foo://:1/", nullptr, empty_host},
        {"ws://h:65536/", nullptr, port},
        {"wss://h:99999/x", nullptr, port},
        {"wss://h:1a/", nullptr, port},
        {"wss://a:b:c/", nullptr, port},
        {"foo://h:1a/", nullptr, port},
        {"foo://ho st/", nullptr, domain_character},
    };
    check(rows);
}

TEST(ServiceUrl, PathsQueriesAndFragments) {
    const Row rows[] = {
        {"wss://h/a/./b/../c/..", "wss://h/a/", nullptr},
        {"wss://h/..", "wss://h/", nullptr},
        {"wss://h/a/%2e%2E/b", "wss://h/b", nullptr},
        {"wss://h/a/..?q", "wss://h/?q", nullptr},
        {"wss://h?x", "wss://h/?x", nullptr},
        {"wss://h#y", "wss://h/#y", nullptr},
        {"wss://h\\a\\b", "wss://h/a/b", nullptr},
        {"wss://h/a%2fb", "wss://h/a%2fb", nullptr},
        {"wss://h/'q?'q#'q", "wss://h/'q?%27q#'q", nullptr},
        {"wss://h/ä?ä#ä", "wss://h/%C3%A4?%C3%A4#%C3%A4", nullptr},
        {"foo://h?x y", "foo://h?x%20y", nullptr},
    };
    check(rows);
}

// Where this parser's text differs from a browser's. The URL is held as RFC 3986 text, so the
// printable characters that a browser leaves as they are but RFC 3986 does not allow come out
// percent-encoded (the browser's text in the comment); and libidn2 holds international names to
// IDNA2008, which refuses some labels that UTS #46 maps (symbols, a hyphen pair in the third and
// fourth place of a label that needs converting).
TEST(ServiceUrl, DeparturesFromTheBrowsersText) {
    const Row rows[] = {
        {"wss://h/a|b^c[d]", "wss://h/a%7Cb%5Ec%5Bd%5D", nullptr},           // wss://h/a|b^c[d]
        {"wss://h/?b|c{d}`e\\f", "wss://h/?b%7Cc%7Bd%7D%60e%5Cf", nullptr},  // wss://h/?b|c{d}`e\f
        {"wss://h/#a#b|c", "wss://h/#a%23b%7Cc", nullptr},                   // wss://h/#a#b|c
        {"wss://h/%zz", "wss://h/%25zz", nullptr},                           // wss://h/%zz
        {"wss://a\"b/", "wss://a%22b/", nullptr},                            // wss://a"b/
        {"wss://\u2603.net/", nullptr, idna},                                // wss://xn--n3h.net/
        {"wss://ab--例.com/", nullptr, idna},                                // wss://xn--ab---3u6f.com/
    };
    check(rows);
}

}  // namespace
}  // namespace service_url_test
