/*
 * Turns the close records of an inventory reply into CloseRecord values. parse_close_records reads
 * the list at /OBBINVOIS/OBBINVOIS and passes each element through from_inner. from_inner sets the
 * transaction fee and the tax from the element's journal cells.
 */
#include "models/futopt/close_record.hpp"

#include <utility>

#include <fmt/format.h>

#include "domain/reply_at.hpp"
#include "schema/decode_error.hpp"

namespace sdk_core::models::futopt {

namespace {
constexpr std::int64_t fee_code = 10;
constexpr std::int64_t tax_code = 20;
}  // namespace

InventoryRequest InventoryRequest::make(std::string start_date, std::optional<std::string> end_date) {
    InventoryRequest request;
    request.date = std::move(start_date);
    request.date1 = std::move(end_date);
    return request;
}

CloseRecord CloseRecord::from_inner(InventoryInner in) {
    if (in.journal) {
        const Json& journal = *in.journal;
        const auto cells = journal.is_object() ? journal.find("CAFJOURNS") : journal.end();
        // A journal that is not an object, lacks CAFJOURNS, or holds something other than an array
        // there fails the decode, and the message names the order number. A record with no journal
        // keeps its fee and tax as decoded.
        if (!journal.is_object() || cells == journal.end() || !cells->is_array())
            schema::fail(fmt::format("CAFJOURNS of order {} holds no CAFJOURNS list", in.order_no));
        for (const Json& cell_value : *cells) {
            const auto cell = schema::read_record<InventoryCell>(cell_value);
            // Each amount is joco minus jodo; for example, joco 30 and jodo 5 give 25. Cells with
            // other codes are ignored, and a later cell with the same code overwrites an earlier
            // one.
            if (cell.jono == fee_code) in.transaction_fee = cell.joco - cell.jodo;
            if (cell.jono == tax_code) in.tax = cell.joco - cell.jodo;
        }
    }
    return in;  // the record without its journal
}

boost::system::result<std::vector<CloseRecord>, domain::SdkError> parse_close_records(const Json& reply) {
    using Reader = schema::ListReader<schema::WireRecordReader<&CloseRecord::from_inner>>;
    // One failing element fails the whole list, and the error comes back through the result.
    return domain::reply_at<std::vector<CloseRecord>, Reader>(reply, "/OBBINVOIS/OBBINVOIS");
}

}  // namespace sdk_core::models::futopt
