#pragma once
// Decimal texts of doubles, shortest round-trip digits (std::to_chars) in the two shapes users see.
#include <string>

namespace sdk_core::schema {

// Always positional, no forced fraction: 66.0 -> "66", 1e21 -> "1000000000000000000000",
// 1e-7 -> "0.0000001", -0.0 -> "-0".
std::string plain_float(double value);
void append_plain_float(std::string& out, double value);

// Positional with at least one fraction digit when 0 or 1e-4 <= |v| < 1e16 (66.0 -> "66.0"),
// otherwise exponent form without "+" or leading zeros (1e16 -> "1e16", 1.5e-5 -> "1.5e-5").
std::string general_float(double value);
void append_general_float(std::string& out, double value);

// A JSON number: as the general form but positional from 1e-5 on (0.00001, 1e-6); NaN and the
// infinities, which JSON cannot hold, as null.
void append_json_float(std::string& out, double value);

}  // namespace sdk_core::schema
