#include "schema/float_text.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace sdk_core::schema {
namespace {

// Returns true when NaN or an infinity was written.
bool append_non_finite(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return true;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return true;
    }
    return false;
}

void append_chars(std::string& out, double value, std::chars_format format) {
    char buf[400];  // the longest fixed form of a double is ~330 characters
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, format);
    if (ec == std::errc{}) out.append(buf, end);
}

}  // namespace

void append_plain_float(std::string& out, double value) {
    if (append_non_finite(out, value)) return;
    append_chars(out, value, std::chars_format::fixed);
}

std::string plain_float(double value) {
    std::string s;
    append_plain_float(s, value);
    return s;
}

namespace {

// Positional with at least one fraction digit when 0 or lowest <= |v| < 1e16, else exponent form.
void append_shortest(std::string& out, double value, double lowest) {
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0 || (magnitude >= lowest && magnitude < 1e16)) {
        const auto start = out.size();
        append_chars(out, value, std::chars_format::fixed);
        if (out.find('.', start) == std::string::npos) out += ".0";
        return;
    }
    // to_chars writes "1.5e-05" / "1e+16"; users see "1.5e-5" / "1e16".
    std::string sci;
    append_chars(sci, value, std::chars_format::scientific);
    const auto e = sci.find('e');
    out.append(sci, 0, e + 1);
    std::size_t i = e + 1;
    if (sci[i] == '+') {
        ++i;
    } else if (sci[i] == '-') {
        out += '-';
        ++i;
    }
    while (i + 1 < sci.size() && sci[i] == '0') ++i;
    out.append(sci, i, std::string::npos);
}

}  // namespace

void append_general_float(std::string& out, double value) {
    if (append_non_finite(out, value)) return;
    append_shortest(out, value, 1e-4);
}

void append_json_float(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    append_shortest(out, value, 1e-5);
}

std::string general_float(double value) {
    std::string s;
    append_general_float(s, value);
    return s;
}

}  // namespace sdk_core::schema
