#include "transport/service_url.hpp"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace sdk_core::transport {

namespace {
// A namespace of its own: these short names must not meet another file's in a unity batch.
namespace whatwg_url {

using Result = boost::system::result<ServiceUrl, std::string>;
// Why a URL does not parse: one of the texts below. (Not a string_view: a result whose error
// could be made from a string could not take its value from one.)
struct Refusal {
    const char* text;
};
// A part of the URL as it is serialised, or why it does not parse.
using Part = boost::system::result<std::string, Refusal>;

constexpr const char* empty_host = "empty host";
constexpr const char* bad_idna = "invalid international domain name";
constexpr const char* bad_port = "invalid port number";
constexpr const char* bad_ipv4 = "invalid IPv4 address";
constexpr const char* bad_ipv6 = "invalid IPv6 address";
constexpr const char* bad_domain_character = "invalid domain character";
constexpr const char* no_base = "relative URL without a base";
constexpr const char* too_long = "URLs more than 4 GB are not supported";

// A host: its kind, what a connection resolves and what the normalised text writes.
struct Host {
    HostKind kind = HostKind::None;
    std::string name;
    std::string text;
};
using HostPart = boost::system::result<Host, Refusal>;
using UrlPart = boost::system::result<ServiceUrl, Refusal>;

Part refused(const char* text) { return Part(boost::system::in_place_error, Refusal{text}); }
template <class T>
T refused_as(Refusal refusal) {
    return T(boost::system::in_place_error, refusal);
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
int hex_value(char c) { return is_digit(c) ? c - '0' : lower(c) - 'a' + 10; }
bool is_ascii(std::string_view text) {
    for (const unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// ---- percent-encoding ----

enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

bool encoded_in(unsigned char c, EncodeSet set) {
    if (c < 0x20 || c > 0x7e) return true;
    auto any_of = [c](std::string_view chars) { return chars.find(static_cast<char>(c)) != std::string_view::npos; };
    switch (set) {
        case EncodeSet::C0Control:
            return false;
        case EncodeSet::Fragment:
            return any_of(" \"<>`");
        case EncodeSet::Query:
            return any_of(" \"#<>");
        case EncodeSet::SpecialQuery:
            return any_of(" \"#<>'");
        case EncodeSet::Path:
            return any_of(" \"#<>?`{}");
        case EncodeSet::Userinfo:
            return any_of(" \"#<>?`{}/:;=@[\\]^|");
    }
    return true;
}

void append_escaped(std::string& out, unsigned char c) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out += '%';
    out += digits[c >> 4];
    out += digits[c & 0xf];
}

std::string percent_encoded(std::string_view text, EncodeSet set) {
    std::string out;
    out.reserve(text.size());
    for (const unsigned char c : text) {
        if (encoded_in(c, set))
            append_escaped(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

std::string percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The URL object takes RFC 3986 text only: the printable characters that the standard leaves as
// they are but RFC 3986 does not allow in a part (other than `allowed`) are escaped, and so is a
// "%" that starts no escape. Text that the standard has encoded already passes unchanged.
std::string rfc3986_text(std::string_view text, std::string_view allowed) {
    constexpr std::string_view unreserved_and_sub_delims = "-._~!$&'()*+,;=";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool kept = is_alpha(c) || is_digit(c) || unreserved_and_sub_delims.find(c) != std::string_view::npos ||
                          allowed.find(c) != std::string_view::npos ||
                          (c == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2]));
        if (kept)
            out += c;
        else
            append_escaped(out, static_cast<unsigned char>(c));
    }
    return out;
}

// ---- hosts ----

bool forbidden_host_code_point(unsigned char c) {
    return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == '/' || c == ':' || c == '<' ||
           c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|';
}
bool forbidden_domain_code_point(unsigned char c) {
    return forbidden_host_code_point(c) || c < 0x20 || c == '%' || c == 0x7f;
}
bool has_forbidden_domain_code_point(std::string_view text) {
    for (const unsigned char c : text)
        if (forbidden_domain_code_point(c)) return true;
    return false;
}

// One part of an IPv4 address: decimal, octal after a leading "0", hexadecimal after "0x"; an
// empty part after the prefix is 0. Values past 2^32 are all the same here: too large.
std::optional<std::uint64_t> ipv4_number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    unsigned radix = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        radix = 16;
    } else if (text.size() >= 2 && text[0] == '0') {
        text.remove_prefix(1);
        radix = 8;
    }
    constexpr std::uint64_t too_large = std::uint64_t{1} << 33;
    std::uint64_t value = 0;
    for (const char c : text) {
        const bool valid = radix == 16 ? is_hex(c) : radix == 8 ? (c >= '0' && c <= '7') : is_digit(c);
        if (!valid) return std::nullopt;
        value = std::min(value * radix + static_cast<unsigned>(hex_value(c)), too_large);
    }
    return value;
}

// A domain whose last label (a trailing dot aside) is a number is read as an IPv4 address.
bool ends_in_a_number(std::string_view domain) {
    auto parts = split(domain, '.');
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    bool all_digits = !last.empty();
    for (const char c : last) all_digits = all_digits && is_digit(c);
    return all_digits || ipv4_number(last).has_value();
}

// One to four numbers; the last fills the bytes that the others leave.
Part ipv4_host(std::string_view domain) {
    auto parts = split(domain, '.');
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return refused(bad_ipv4);
    std::vector<std::uint64_t> numbers;
    for (const auto part : parts) {
        auto number = ipv4_number(part);
        if (!number) return refused(bad_ipv4);
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return refused(bad_ipv4);
    if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return refused(bad_ipv4);
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xff) + "." +
           std::to_string((address >> 8) & 0xff) + "." + std::to_string(address & 0xff);
}

// The standard's IPv6 parser, step by step; the address comes back in its shortest text.
Part ipv6_host(std::string_view input) {
    std::array<std::uint16_t, 8> address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
    const auto end = input.size();
    if (at(p) == ':') {
        if (at(p + 1) != ':') return refused(bad_ipv6);
        p += 2;
        compress = ++piece;
    }
    while (p < end) {
        if (piece == 8) return refused(bad_ipv6);
        if (at(p) == ':') {
            if (compress) return refused(bad_ipv6);
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0, length = 0;
        while (length < 4 && p < end && is_hex(at(p))) {
            value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
            ++p, ++length;
        }
        if (p < end && at(p) == '.') {
            // An IPv4 address in the last two pieces.
            if (length == 0) return refused(bad_ipv6);
            p -= length;
            if (piece > 6) return refused(bad_ipv6);
            unsigned numbers_seen = 0;
            while (p < end) {
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4)
                        ++p;
                    else
                        return refused(bad_ipv6);
                }
                if (!is_digit(at(p))) return refused(bad_ipv6);
                std::optional<unsigned> ipv4_piece;
                while (p < end && is_digit(at(p))) {
                    const unsigned digit = static_cast<unsigned>(at(p) - '0');
                    if (!ipv4_piece)
                        ipv4_piece = digit;
                    else if (*ipv4_piece == 0)
                        return refused(bad_ipv6);
                    else
                        ipv4_piece = *ipv4_piece * 10 + digit;
                    if (*ipv4_piece > 255) return refused(bad_ipv6);
                    ++p;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return refused(bad_ipv6);
            break;
        }
        if (p < end && at(p) == ':') {
            ++p;
            if (p == end) return refused(bad_ipv6);
        } else if (p < end) {
            return refused(bad_ipv6);
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece, --swaps;
        }
    } else if (piece != 8) {
        return refused(bad_ipv6);
    }

    // The first longest run of two or more zero pieces is written "::".
    std::optional<std::size_t> run_start;
    std::size_t run_length = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > run_length) run_start = i, run_length = j - i;
        i = j == i ? i + 1 : j;
    }
    std::string text = "[";
    bool skipping_zeros = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (skipping_zeros && address[i] == 0) continue;
        skipping_zeros = false;
        if (run_start == i) {
            text += i == 0 ? "::" : ":";
            skipping_zeros = true;
            continue;
        }
        static constexpr char digits[] = "0123456789abcdef";
        bool leading = true;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (address[i] >> shift) & 0xf;
            if (leading && digit == 0 && shift != 0) continue;
            leading = false;
            text += digits[digit];
        }
        if (i != 7) text += ':';
    }
    return text + "]";
}

// Domain to ASCII by UTS #46 (non-transitional, no hyphen or DNS length checks). A name that is
// ASCII already and has no "xn--" label only needs lower case; any other label goes through
// libidn2 on its own, so that an ASCII neighbour is not held to the DNS rules the standard does
// not apply. The three other full stops that UTS #46 maps to "." separate labels as well.
Part domain_to_ascii(std::string_view domain) {
    auto has_alabel = [](std::string_view name) {
        for (const auto label : split(name, '.'))
            if (label.size() >= 4 && iequals(label.substr(0, 4), "xn--")) return true;
        return false;
    };
    if (is_ascii(domain) && !has_alabel(domain)) return lowered(domain);
    // An ASCII character that no name may hold refuses the name whatever its other labels are.
    for (const unsigned char c : domain)
        if (c < 0x80 && forbidden_domain_code_point(c)) return refused(bad_domain_character);

    std::string ascii;
    std::size_t start = 0;
    auto convert = [&](std::string_view label) -> bool {
        if (is_ascii(label) && !has_alabel(label)) {
            ascii += lowered(label);
            return true;
        }
        const std::string terminated(label);
        char* converted = nullptr;
        const int rc = idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(terminated.c_str()),
                                      reinterpret_cast<std::uint8_t**>(&converted), IDN2_NONTRANSITIONAL);
        if (rc != IDN2_OK) return false;
        ascii += converted;
        idn2_free(converted);
        return true;
    };
    constexpr std::array<std::string_view, 3> other_full_stops = {"\u3002", "\uff0e", "\uff61"};
    for (std::size_t i = 0; i <= domain.size();) {
        std::size_t separator_length = 0;
        if (i == domain.size() || domain[i] == '.') {
            separator_length = 1;
        } else {
            for (const auto stop : other_full_stops)
                if (domain.substr(i, stop.size()) == stop) separator_length = stop.size();
        }
        if (separator_length == 0) {
            ++i;
            continue;
        }
        if (!convert(domain.substr(start, i - start))) return refused(bad_idna);
        if (i == domain.size()) break;
        ascii += '.';
        i += separator_length;
        start = i;
    }
    if (ascii.empty()) return refused(bad_idna);
    return ascii;
}

// "[" address "]": an IPv6 host, or nullopt when the input is not one in brackets.
std::optional<HostPart> bracketed_ipv6_host(std::string_view input) {
    if (input.empty() || input.front() != '[') return std::nullopt;
    if (input.size() < 2 || input.back() != ']') return refused_as<HostPart>(Refusal{bad_ipv6});
    auto text = ipv6_host(input.substr(1, input.size() - 2));
    if (!text) return refused_as<HostPart>(text.error());
    return Host{HostKind::Ipv6, text->substr(1, text->size() - 2), *text};
}

// A host of a special scheme (ws, wss, http, ...): an IPv6 address in brackets, an IPv4 address,
// or a domain in its ASCII form.
HostPart special_host(std::string_view input) {
    if (auto ipv6 = bracketed_ipv6_host(input)) return *ipv6;
    auto ascii = domain_to_ascii(percent_decoded(input));
    if (!ascii) return refused_as<HostPart>(ascii.error());
    if (has_forbidden_domain_code_point(*ascii)) return refused_as<HostPart>(Refusal{bad_domain_character});
    if (ends_in_a_number(*ascii)) {
        auto address = ipv4_host(*ascii);
        if (!address) return refused_as<HostPart>(address.error());
        return Host{HostKind::Ipv4, *address, *address};
    }
    return Host{HostKind::Domain, *ascii, rfc3986_text(*ascii, "")};
}

// A host of any other scheme is taken as written, but for an IPv6 address and the escapes.
HostPart opaque_host(std::string_view input) {
    if (auto ipv6 = bracketed_ipv6_host(input)) return *ipv6;
    for (const unsigned char c : input)
        if (forbidden_host_code_point(c)) return refused_as<HostPart>(Refusal{bad_domain_character});
    std::string text = rfc3986_text(percent_encoded(input, EncodeSet::C0Control), "");
    return Host{HostKind::Opaque, text, text};
}

// ---- the URL ----

void set_host(ServiceUrl& url, Host host) {
    url.host_kind = host.kind;
    url.host = std::move(host.name);
    url.host_text = std::move(host.text);
}

std::optional<unsigned> default_port(std::string_view scheme) {
    if (scheme == "ws" || scheme == "http") return 80;
    if (scheme == "wss" || scheme == "https") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool single_dot(std::string_view segment) { return segment == "." || iequals(segment, "%2e"); }
bool double_dot(std::string_view segment) {
    return segment == ".." || iequals(segment, ".%2e") || iequals(segment, "%2e.") || iequals(segment, "%2e%2e");
}

// "//" user ":" password "@" host ":" port, from the text between the slashes and the path; the
// host and the port go to `url` as well.
Part authority(std::string_view text, bool special, ServiceUrl& url) {
    std::string out = "//";
    if (const auto at = text.rfind('@'); at != std::string_view::npos) {
        const std::string_view credentials = text.substr(0, at);
        const auto colon = credentials.find(':');
        const std::string user = percent_encoded(credentials.substr(0, colon), EncodeSet::Userinfo);
        const std::string password =
            colon == std::string_view::npos ? "" : percent_encoded(credentials.substr(colon + 1), EncodeSet::Userinfo);
        text.remove_prefix(at + 1);
        if (text.empty()) return refused(empty_host);
        if (!user.empty() || !password.empty())
            out += rfc3986_text(user, "") + (password.empty() ? "" : ":" + rfc3986_text(password, ":")) + "@";
    }
    // The port starts at the first colon outside brackets.
    std::optional<std::size_t> colon;
    bool in_brackets = false;
    for (std::size_t i = 0; i < text.size() && !colon; ++i) {
        if (text[i] == '[') in_brackets = true;
        if (text[i] == ']') in_brackets = false;
        if (text[i] == ':' && !in_brackets) colon = i;
    }
    const std::string_view host_text = text.substr(0, colon.value_or(text.size()));
    if (host_text.empty() && (special || colon)) return refused(empty_host);
    if (!host_text.empty()) {
        auto host = special ? special_host(host_text) : opaque_host(host_text);
        if (!host) return refused(host.error().text);
        set_host(url, std::move(*host));
        out += url.host_text;
    }
    if (colon) {
        const std::string_view port_text = text.substr(*colon + 1);
        unsigned long port = 0;
        for (const char c : port_text) {
            if (!is_digit(c)) return refused(bad_port);
            port = std::min(port * 10 + static_cast<unsigned>(c - '0'), 65536ul);
        }
        if (port > 65535) return refused(bad_port);
        if (!port_text.empty() && default_port(url.scheme) != port) {
            url.port = static_cast<std::uint16_t>(port);
            out += ":" + std::to_string(port);
        }
    }
    return out;
}

// The path from just after its first slash, then the query and the fragment: "." and ".."
// segments are resolved, each part is encoded with its own set. The path and the query are also
// the URL's request target.
std::string path_query_fragment(std::string_view text, bool special, bool has_host, bool path_started,
                                ServiceUrl& url) {
    std::vector<std::string> segments;
    std::size_t p = 0;
    if (path_started) {
        std::string segment;
        for (;; ++p) {
            const char c = p < text.size() ? text[p] : '\0';
            const bool end = p == text.size() || c == '?' || c == '#';
            const bool separator = !end && (c == '/' || (special && c == '\\'));
            if (!end && !separator) {
                segment += percent_encoded(text.substr(p, 1), EncodeSet::Path);
                continue;
            }
            if (double_dot(segment)) {
                if (!segments.empty()) segments.pop_back();
                if (!separator) segments.emplace_back();
            } else if (single_dot(segment)) {
                if (!separator) segments.emplace_back();
            } else {
                segments.push_back(std::move(segment));
            }
            segment.clear();
            if (end) break;
        }
    }
    std::string out;
    // A path that would start with "//" where no host stands is kept from reading as one.
    if (!has_host && segments.size() > 1 && segments.front().empty()) out += "/.";
    for (const auto& segment : segments) out += "/" + rfc3986_text(segment, ":@");
    text.remove_prefix(p);
    const auto hash = text.find('#');
    if (!text.empty() && text.front() == '?')
        out += "?" + rfc3986_text(percent_encoded(text.substr(1, hash == std::string_view::npos ? hash : hash - 1),
                                                  special ? EncodeSet::SpecialQuery : EncodeSet::Query),
                                  ":@/?");
    url.target = out;
    if (hash != std::string_view::npos)
        out += "#" + rfc3986_text(percent_encoded(text.substr(hash + 1), EncodeSet::Fragment), ":@/?");
    return out;
}

UrlPart parsed(std::string_view text) {
    // Leading and trailing C0 controls and spaces are ignored, tabs and newlines anywhere.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    std::string input;
    input.reserve(text.size());
    for (const char c : text)
        if (c != '\t' && c != '\n' && c != '\r') input += c;

    auto refusal = [](const char* why) { return refused_as<UrlPart>(Refusal{why}); };
    std::size_t colon = 0;
    if (input.empty() || !is_alpha(input[0])) return refusal(no_base);
    while (colon < input.size() && (is_alpha(input[colon]) || is_digit(input[colon]) || input[colon] == '+' ||
                                    input[colon] == '-' || input[colon] == '.'))
        ++colon;
    if (colon == input.size() || input[colon] != ':') return refusal(no_base);
    ServiceUrl url;
    url.scheme = lowered(std::string_view(input).substr(0, colon));
    const std::string& scheme = url.scheme;
    std::string_view rest = std::string_view(input).substr(colon + 1);
    const bool special = scheme == "ws" || scheme == "wss" || scheme == "http" || scheme == "https" ||
                         scheme == "ftp" || scheme == "file";
    auto slash = [special](char c) { return c == '/' || (special && c == '\\'); };

    std::string out = scheme + ":";
    bool has_host = false;
    auto done = [&](std::string tail) {
        url.href = out + tail;
        return url;
    };
    if (scheme == "file") {
        // A file URL's host stands between two slashes; "localhost" is no host at all.
        if (rest.size() >= 2 && slash(rest[0]) && slash(rest[1])) {
            rest.remove_prefix(2);
            const auto end = rest.find_first_of("/\\?#");
            const std::string_view host_text = rest.substr(0, end);
            if (!host_text.empty()) {
                auto host = special_host(host_text);
                if (!host) return refused_as<UrlPart>(host.error());
                if (host->text != "localhost") set_host(url, std::move(*host));
            }
            rest.remove_prefix(host_text.size());
            out += "//" + url.host_text;
        } else {
            out += "//";
        }
        has_host = true;
        if (!rest.empty() && slash(rest[0])) rest.remove_prefix(1);
        return done(path_query_fragment(rest, true, has_host, true, url));
    }
    if (special || rest.starts_with("//")) {
        // A special scheme always has an authority, whatever slashes were written.
        if (special)
            while (!rest.empty() && slash(rest[0])) rest.remove_prefix(1);
        else
            rest.remove_prefix(2);
        auto end = rest.find_first_of(special ? "/?#\\" : "/?#");
        if (end == std::string_view::npos) end = rest.size();
        auto part = authority(rest.substr(0, end), special, url);
        if (!part) return refused_as<UrlPart>(part.error());
        out += *part;
        has_host = true;
        rest.remove_prefix(end);
        const bool path_started = special || (!rest.empty() && rest[0] == '/');
        if (!rest.empty() && slash(rest[0])) rest.remove_prefix(1);
        return done(path_query_fragment(rest, special, has_host, path_started, url));
    }
    if (!rest.empty() && rest[0] == '/') return done(path_query_fragment(rest.substr(1), false, false, true, url));
    // An opaque path, as in "mailto:someone".
    const auto end = rest.find_first_of("?#");
    const std::string path = rfc3986_text(percent_encoded(rest.substr(0, end), EncodeSet::C0Control), ":@/");
    out += path;
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    auto whole = done(path_query_fragment(rest, false, false, false, url));
    whole.target = path + whole.target;
    return whole;
}

}  // namespace whatwg_url
}  // namespace

std::optional<std::uint16_t> ServiceUrl::effective_port() const {
    if (port) return port;
    if (auto known = whatwg_url::default_port(scheme)) return static_cast<std::uint16_t>(*known);
    return std::nullopt;
}

std::string ServiceUrl::host_and_port() const { return port ? host_text + ":" + std::to_string(*port) : host_text; }

boost::system::result<ServiceUrl, std::string> parse_service_url(std::string_view text) {
    using whatwg_url::Result;
    if (text.size() >= (std::size_t{1} << 32))
        return Result(boost::system::in_place_error, std::string(whatwg_url::too_long));
    auto url = whatwg_url::parsed(text);
    if (!url) return Result(boost::system::in_place_error, std::string(url.error().text));
    return std::move(*url);
}

}  // namespace sdk_core::transport
