// The service URL parser against the WHATWG URL Standard. Every accepted text below is what a
// browser's URL parser (the URL class of Node.js) makes of the input; every refused one is refused
// there too, with the text of the standard's failure that the input runs into. Beside the text,
// each accepted row gives the host (with its kind) and the port that a connection uses: those come
// from the parse itself, so a text that reads differently elsewhere cannot send it elsewhere.
#include <gtest/gtest.h>

#include <string>

#include "transport/service_url.hpp"

namespace service_url_test {
namespace {

using sdk_core::transport::HostKind;
using sdk_core::transport::parse_service_url;
using sdk_core::transport::ServiceUrl;

struct Row {
    const char* input;
    const char* href;       // the normalised URL, or nullptr when refused
    const char* error;      // the refusal's text
    const char* host = "";  // the host a connection resolves, after its kind ("ipv4 127.0.0.1"); "" for none
    int port = 0;           // the port a connection uses; 0 where the scheme has no default
};

std::string host_of(const ServiceUrl& url) {
    switch (url.host_kind) {
        case HostKind::None:
            return url.host;
        case HostKind::Domain:
            return "domain " + url.host;
        case HostKind::Ipv4:
            return "ipv4 " + url.host;
        case HostKind::Ipv6:
            return "ipv6 " + url.host;
        case HostKind::Opaque:
            return "opaque " + url.host;
    }
    return "?";
}

template <std::size_t N>
void check(const Row (&rows)[N]) {
    for (const auto& row : rows) {
        const auto parsed = parse_service_url(row.input);
        if (row.href) {
            ASSERT_TRUE(parsed) << row.input << ": " << parsed.error();
            EXPECT_EQ(parsed->href, row.href) << row.input;
            EXPECT_EQ(host_of(*parsed), row.host) << row.input;
            EXPECT_EQ(parsed->effective_port().value_or(0), row.port) << row.input;
        } else {
            ASSERT_FALSE(parsed) << row.input << " parsed as " << parsed->href;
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
        {"wss://127.1:1/", "wss://127.0.0.1:1/", nullptr, "ipv4 127.0.0.1", 1},
        {"wss://0x7f.1:1/", "wss://127.0.0.1:1/", nullptr, "ipv4 127.0.0.1", 1},
        {"wss://2130706433:1/", "wss://127.0.0.1:1/", nullptr, "ipv4 127.0.0.1", 1},
        {"wss://0x7F.0.0.1/", "wss://127.0.0.1/", nullptr, "ipv4 127.0.0.1", 443},
        {"wss://0177.0.0.1/", "wss://127.0.0.1/", nullptr, "ipv4 127.0.0.1", 443},
        {"wss://0x7f.00.00.01/", "wss://127.0.0.1/", nullptr, "ipv4 127.0.0.1", 443},
        {"wss://127.0.1/", "wss://127.0.0.1/", nullptr, "ipv4 127.0.0.1", 443},
        {"wss://127.65536/", "wss://127.1.0.0/", nullptr, "ipv4 127.1.0.0", 443},
        {"wss://127.16777215/", "wss://127.255.255.255/", nullptr, "ipv4 127.255.255.255", 443},
        {"wss://256/", "wss://0.0.1.0/", nullptr, "ipv4 0.0.1.0", 443},
        {"wss://0xffffffff/", "wss://255.255.255.255/", nullptr, "ipv4 255.255.255.255", 443},
        {"wss://4294967295/", "wss://255.255.255.255/", nullptr, "ipv4 255.255.255.255", 443},
        {"wss://0x/", "wss://0.0.0.0/", nullptr, "ipv4 0.0.0.0", 443},
        {"wss://1.2.3.0x/", "wss://1.2.3.0/", nullptr, "ipv4 1.2.3.0", 443},
        {"wss://00000000000000000000000000000001/", "wss://0.0.0.1/", nullptr, "ipv4 0.0.0.1", 443},
        {"wss://0x0000000000000000000001/", "wss://0.0.0.1/", nullptr, "ipv4 0.0.0.1", 443},
        {"wss://1.2.3.4./", "wss://1.2.3.4/", nullptr, "ipv4 1.2.3.4", 443},
        // Not a number at the end: a domain.
        {"wss://1.2.3.4../", "wss://1.2.3.4../", nullptr, "domain 1.2.3.4..", 443},
        {"wss://foo.1a/", "wss://foo.1a/", nullptr, "domain foo.1a", 443},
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

// A host that begins with a dotted number but does not end in one is a name, resolved as such:
// its leading number is not an address to connect to, and its port is kept.
TEST(ServiceUrl, NamesThatBeginWithADottedNumber) {
    const Row rows[] = {
        {"wss://10.0.0.1.example.net/", "wss://10.0.0.1.example.net/", nullptr, "domain 10.0.0.1.example.net", 443},
        {"wss://192.168.0.1.example.io:8443/x", "wss://192.168.0.1.example.io:8443/x", nullptr,
         "domain 192.168.0.1.example.io", 8443},
        {"ws://127.0.0.1.example:8080/TASP/XCPXWS", "ws://127.0.0.1.example:8080/TASP/XCPXWS", nullptr,
         "domain 127.0.0.1.example", 8080},
        {"wss://127.0.0.1../x", "wss://127.0.0.1../x", nullptr, "domain 127.0.0.1..", 443},
        {"wss://127.0.0.1..:8443/x", "wss://127.0.0.1..:8443/x", nullptr, "domain 127.0.0.1..", 8443},
        {"wss://127.0.0.1.com/", "wss://127.0.0.1.com/", nullptr, "domain 127.0.0.1.com", 443},
        {"wss://127.0.0.1.com:8443/", "wss://127.0.0.1.com:8443/", nullptr, "domain 127.0.0.1.com", 8443},
        {"wss://127.0.0.1x/", "wss://127.0.0.1x/", nullptr, "domain 127.0.0.1x", 443},
        {"wss://127.0.0.1x:8443/", "wss://127.0.0.1x:8443/", nullptr, "domain 127.0.0.1x", 8443},
        {"wss://1.2.3.4-a/", "wss://1.2.3.4-a/", nullptr, "domain 1.2.3.4-a", 443},
        {"wss://1.2.3.4-a:8443/", "wss://1.2.3.4-a:8443/", nullptr, "domain 1.2.3.4-a", 8443},
        {"wss://127.0.0.1_x/", "wss://127.0.0.1_x/", nullptr, "domain 127.0.0.1_x", 443},
        {"wss://127.0.0.1_x:8443/", "wss://127.0.0.1_x:8443/", nullptr, "domain 127.0.0.1_x", 8443},
        {"wss://127.0.0.1~/", "wss://127.0.0.1~/", nullptr, "domain 127.0.0.1~", 443},
        {"wss://127.0.0.1~:8443/", "wss://127.0.0.1~:8443/", nullptr, "domain 127.0.0.1~", 8443},
        {"wss://u:p@127.0.0.1.example/", "wss://u:p@127.0.0.1.example/", nullptr, "domain 127.0.0.1.example", 443},
        {"wss://u:p@127.0.0.1.example:8443/", "wss://u:p@127.0.0.1.example:8443/", nullptr, "domain 127.0.0.1.example",
         8443},
        {"wss://127.0.0.1%2Ecom/", "wss://127.0.0.1.com/", nullptr, "domain 127.0.0.1.com", 443},
        {"wss://127.0.0.1%2Ecom:8443/", "wss://127.0.0.1.com:8443/", nullptr, "domain 127.0.0.1.com", 8443},
        {"wss://\uff11\uff12\uff17.\uff10.\uff10.\uff11.com/", "wss://127.0.0.1.com/", nullptr, "domain 127.0.0.1.com",
         443},
        {"wss://\uff11\uff12\uff17.\uff10.\uff10.\uff11.com:8443/", "wss://127.0.0.1.com:8443/", nullptr,
         "domain 127.0.0.1.com", 8443},
        {"wss://127\u30020\u30020\u30021\u3002com/", "wss://127.0.0.1.com/", nullptr, "domain 127.0.0.1.com", 443},
        {"wss://127\u30020\u30020\u30021\u3002com:8443/", "wss://127.0.0.1.com:8443/", nullptr, "domain 127.0.0.1.com",
         8443},
        // Ending in a number, they are addresses.
        {"wss://127.0.0.1.:8443/x", "wss://127.0.0.1:8443/x", nullptr, "ipv4 127.0.0.1", 8443},
        {"wss://127.0.0.1%2E:8443/x", "wss://127.0.0.1:8443/x", nullptr, "ipv4 127.0.0.1", 8443},
        {"wss://\uff11\uff12\uff17.\uff10.\uff10.\uff11:8443/", "wss://127.0.0.1:8443/", nullptr, "ipv4 127.0.0.1",
         8443},
    };
    check(rows);
}

// What the WebSocket handshake asks for: the path and the query, and the host and port as the URL
// writes them (no credentials, no fragment).
TEST(ServiceUrl, RequestTargetAndHostHeader) {
    struct Case {
        const char* input;
        const char* target;
        const char* host_and_port;
    };
    const Case cases[] = {
        {"ws://127.0.0.1.example:8080/TASP/XCPXWS", "/TASP/XCPXWS", "127.0.0.1.example:8080"},
        {"wss://u:p@[::1]:8443/a/../b?q=1#f", "/b?q=1", "[::1]:8443"},
        {"wss://H", "/", "h"},
        {"wss://h:443/x?y", "/x?y", "h"},
        {"wss://h/a|b?c d#e", "/a%7Cb?c%20d", "h"},
        {"wss://127.1:8443?", "/?", "127.0.0.1:8443"},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_service_url(c.input);
        ASSERT_TRUE(parsed) << c.input << ": " << parsed.error();
        EXPECT_EQ(parsed->target, c.target) << c.input;
        EXPECT_EQ(parsed->host_and_port(), c.host_and_port) << c.input;
    }
}

TEST(ServiceUrl, Ipv6Hosts) {
    const Row rows[] = {
        {"wss://[::1]:8443/x", "wss://[::1]:8443/x", nullptr, "ipv6 ::1", 8443},
        {"wss://[0:0:0:0:0:0:0:1]/", "wss://[::1]/", nullptr, "ipv6 ::1", 443},
        {"wss://[0::0:1]/", "wss://[::1]/", nullptr, "ipv6 ::1", 443},
        {"wss://[::]/", "wss://[::]/", nullptr, "ipv6 ::", 443},
        {"wss://[ABCD::EF]/", "wss://[abcd::ef]/", nullptr, "ipv6 abcd::ef", 443},
        {"wss://[1:0:0:2:0:0:0:3]/", "wss://[1:0:0:2::3]/", nullptr, "ipv6 1:0:0:2::3", 443},
        {"wss://[0:0:1:0:0:1:0:0]/", "wss://[::1:0:0:1:0:0]/", nullptr, "ipv6 ::1:0:0:1:0:0", 443},
        {"wss://[1:2:3:4:5:6:7::]/", "wss://[1:2:3:4:5:6:7:0]/", nullptr, "ipv6 1:2:3:4:5:6:7:0", 443},
        {"wss://[::2:3:4:5:6:7:8]/", "wss://[0:2:3:4:5:6:7:8]/", nullptr, "ipv6 0:2:3:4:5:6:7:8", 443},
        {"wss://[::1.2.3.4]/", "wss://[::102:304]/", nullptr, "ipv6 ::102:304", 443},
        {"wss://[::ffff:127.0.0.1]:8443/x", "wss://[::ffff:7f00:1]:8443/x", nullptr, "ipv6 ::ffff:7f00:1", 8443},
        {"wss://[1:2:3:4:5:6:1.2.3.4]/", "wss://[1:2:3:4:5:6:102:304]/", nullptr, "ipv6 1:2:3:4:5:6:102:304", 443},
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
        {"WSS://LocalHost:443/TASP", "wss://localhost/TASP", nullptr, "domain localhost", 443},
        {"wss://例え.jp/x", "wss://xn--r8jz45g.jp/x", nullptr, "domain xn--r8jz45g.jp", 443},
        {"wss://例え。jp/x", "wss://xn--r8jz45g.jp/x", nullptr, "domain xn--r8jz45g.jp", 443},
        {"wss://%E4%BE%8B/", "wss://xn--fsq/", nullptr, "domain xn--fsq", 443},
        {"wss://XN--R8JZ45G.JP/", "wss://xn--r8jz45g.jp/", nullptr, "domain xn--r8jz45g.jp", 443},
        {"wss://faß.de/", "wss://xn--fa-hia.de/", nullptr, "domain xn--fa-hia.de", 443},
        {"wss://Ａ.com/", "wss://a.com/", nullptr, "domain a.com", 443},
        {"wss://Ａ%2eb/", "wss://a.b/", nullptr, "domain a.b", 443},
        {"wss://例_b/", "wss://xn--_b-pt3c/", nullptr, "domain xn--_b-pt3c", 443},
        {"wss://a.%C2%AD/", "wss://a./", nullptr, "domain a.", 443},
        {"wss://a%41b/", "wss://aab/", nullptr, "domain aab", 443},
        // The DNS rules on hyphens and empty labels are not the URL's.
        {"wss://a-.com/", "wss://a-.com/", nullptr, "domain a-.com", 443},
        {"wss://ab--c.com/", "wss://ab--c.com/", nullptr, "domain ab--c.com", 443},
        {"wss://a..b/", "wss://a..b/", nullptr, "domain a..b", 443},
        {"wss://.a/", "wss://.a/", nullptr, "domain .a", 443},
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
        {"wss://localhost:8443/TASP/XCPXWS", "wss://localhost:8443/TASP/XCPXWS", nullptr, "domain localhost", 8443},
        {"WS://H:80", "ws://h/", nullptr, "domain h", 80},
        {"ws://h:0080/", "ws://h/", nullptr, "domain h", 80},
        {"wss://h:00000000000000000443/", "wss://h/", nullptr, "domain h", 443},
        {"wss://h:65535", "wss://h:65535/", nullptr, "domain h", 65535},
        {"wss://h:/x", "wss://h/x", nullptr, "domain h", 443},
        {"https://h:443/", "https://h/", nullptr, "domain h", 443},
        {"ftp://h:21/", "ftp://h/", nullptr, "domain h", 21},
        {"wss:h/x", "wss://h/x", nullptr, "domain h", 443},
        {"wss:/\\h//a/../b/./c", "wss://h//b/c", nullptr, "domain h", 443},
        {" wss://h/a b ", "wss://h/a%20b", nullptr, "domain h", 443},
        {"wss://h\t/\nx", "wss://h/x", nullptr, "domain h", 443},
        {"wss://u:p@h/", "wss://u:p@h/", nullptr, "domain h", 443},
        {"wss://u:@h/", "wss://u@h/", nullptr, "domain h", 443},
        {"wss://:p@h/", "wss://:p@h/", nullptr, "domain h", 443},
        {"wss://@h/", "wss://h/", nullptr, "domain h", 443},
        {"wss://a@b@h/", "wss://a%40b@h/", nullptr, "domain h", 443},
        {"wss://u:p:q@h/", "wss://u:p%3Aq@h/", nullptr, "domain h", 443},
        {"wss://u p@h/", "wss://u%20p@h/", nullptr, "domain h", 443},
        {"file://localhost/x", "file:///x", nullptr, "", 0},
        {"file:x", "file:///x", nullptr, "", 0},
        {"foo://h/x", "foo://h/x", nullptr, "opaque h", 0},
        {"foo://h", "foo://h", nullptr, "opaque h", 0},
        {"foo:///x", "foo:///x", nullptr, "", 0},
        {"foo:/a/../b", "foo:/b", nullptr, "", 0},
        {"mailto:a@b", "mailto:a@b", nullptr, "", 0},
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
        {"wss://h/a/./b/../c/..", "wss://h/a/", nullptr, "domain h", 443},
        {"wss://h/..", "wss://h/", nullptr, "domain h", 443},
        {"wss://h/a/%2e%2E/b", "wss://h/b", nullptr, "domain h", 443},
        {"wss://h/a/..?q", "wss://h/?q", nullptr, "domain h", 443},
        {"wss://h?x", "wss://h/?x", nullptr, "domain h", 443},
        {"wss://h#y", "wss://h/#y", nullptr, "domain h", 443},
        {"wss://h\\a\\b", "wss://h/a/b", nullptr, "domain h", 443},
        {"wss://h/a%2fb", "wss://h/a%2fb", nullptr, "domain h", 443},
        {"wss://h/'q?'q#'q", "wss://h/'q?%27q#'q", nullptr, "domain h", 443},
        {"wss://h/ä?ä#ä", "wss://h/%C3%A4?%C3%A4#%C3%A4", nullptr, "domain h", 443},
        {"foo://h?x y", "foo://h?x%20y", nullptr, "opaque h", 0},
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
        {"wss://h/a|b^c[d]", "wss://h/a%7Cb%5Ec%5Bd%5D", nullptr, "domain h", 443},           // wss://h/a|b^c[d]
        {"wss://h/?b|c{d}`e\\f", "wss://h/?b%7Cc%7Bd%7D%60e%5Cf", nullptr, "domain h", 443},  // wss://h/?b|c{d}`e\f
        {"wss://h/#a#b|c", "wss://h/#a%23b%7Cc", nullptr, "domain h", 443},                   // wss://h/#a#b|c
        {"wss://h/%zz", "wss://h/%25zz", nullptr, "domain h", 443},                           // wss://h/%zz
        {"wss://a\"b/", "wss://a%22b/", nullptr, "domain a\"b", 443},                         // wss://a"b/
        {"wss://\u2603.net/", nullptr, idna},                                                 // wss://xn--n3h.net/
        {"wss://ab--例.com/", nullptr, idna},  // wss://xn--ab---3u6f.com/
    };
    check(rows);
}

}  // namespace
}  // namespace service_url_test
