#pragma once
// The items of the callback channel with the report records they carry: for the code that makes
// reports or reads them.
#include "models/futopt/filled_data.hpp"
#include "models/futopt/order_result.hpp"
#include "models/stock/filled.hpp"
#include "models/stock/order_result.hpp"
#include "session/callback_channel.hpp"
