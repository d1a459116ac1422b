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

CloseRecord CloseRecord::from_hidden(InventoryInner in) {
    CloseRecord r;
    r.date = std::move(in.date);
    r.branch_no = std::move(in.comp);
    r.account = std::move(in.sett);
    r.position_kind = in.coli;
    r.order_no = std::move(in.comm);
    r.order_type = in.ortr;
    r.market = std::move(in.mark);
    r.symbol = std::move(in.symb);
    r.expiry_date = std::move(in.exdt);
    r.strike_price = in.stpr;
    r.call_put = in.capu;
    r.buy_sell = in.losh;
    r.price = in.pric;
    r.orig_lots = in.lots;
    if (!in.journal) return r;
    const Json& journal = *in.journal;
    const auto cells = journal.is_object() ? journal.find("CAFJOURNS") : journal.end();
    if (!journal.is_object() || cells == journal.end() || !cells->is_array())
        schema::fail(fmt::format("CAFJOURNS of order {} holds no CAFJOURNS list", r.order_no));
    for (const Json& cell_value : *cells) {
        const auto cell = schema::read_record<InventoryCell>(cell_value);
        if (cell.jono == fee_code) r.transaction_fee = cell.joco - cell.jodo;
        if (cell.jono == tax_code) r.tax = cell.joco - cell.jodo;
    }
    return r;
}

boost::system::result<std::vector<CloseRecord>, domain::SdkError> parse_close_records(const Json& reply) {
    using Reader = schema::ListReader<schema::HiddenRecordReader<CloseRecord, InventoryInner>>;
    return domain::reply_at<std::vector<CloseRecord>, Reader>(reply, "/OBBINVOIS/OBBINVOIS");
}

}  // namespace sdk_core::models::futopt
