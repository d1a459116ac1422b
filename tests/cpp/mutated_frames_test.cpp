// Frames the trading service might send, mutated at random from realistic ones. Every frame is
// untrusted input: whatever arrives, the reader thread, the incoming-message thread and the
// callers that read replies must neither crash nor let an exception out where nothing catches it.
// A frame they cannot use is logged and dropped; the generator's seeds are fixed, so a failure
// repeats.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "domain/reply_status.hpp"
#include "models/auth/account.hpp"
#include "models/stock/batch_result.hpp"
#include "models/stock/inventory.hpp"
#include "schema/quoted_text.hpp"
#include "session/callback_event.hpp"
#include "session/incoming_thread.hpp"
#include "support/log_capture.hpp"
#include "transport/stream.hpp"
#include "transport/waiting_call_registry.hpp"
#include "transport/websocket_connection.hpp"

namespace mutated_frames_test {
namespace {

using sdk_core::Json;
namespace channel = sdk_core::channel;
namespace session = sdk_core::session;
namespace transport = sdk_core::transport;
namespace stock = sdk_core::models::stock;
namespace futopt = sdk_core::models::futopt;
using session::ReportKind;

// ---- the seeds ----

// How a caller reads a reply; true when the reply gave what the caller wanted.
using ReplyReader = bool (*)(const Json& reply);

template <auto read>
bool reads(const Json& reply) {
    return static_cast<bool>(read(reply));
}

// The login reads its reply in steps: the whole reply, then the accounts and the login address.
bool login_reads(const Json& reply) {
    auto response = sdk_core::schema::decode<sdk_core::models::auth::AccountResponse>(reply);
    if (!response) return false;
    const bool address = static_cast<bool>(sdk_core::models::auth::account_login_ip(response->personal));
    const bool dma = static_cast<bool>(sdk_core::models::auth::parse_dma_login_accounts(*response));
    return static_cast<bool>(sdk_core::models::auth::parse_login_accounts(*response)) && address && dma;
}

struct Seed {
    const char* name;
    std::string header;
    std::string body;                    // JSON but for the HTML reply
    std::vector<ReplyReader> readers{};  // a reply's: what its callers read it with
    std::optional<ReportKind> report{};  // a pushed report's: what it becomes
};

constexpr const char* reply_call_id = "7";

std::string reply_header(const char* oprn) {
    return std::string(R"({"_requestID":")") + reply_call_id + R"(","Z":0,"_code":0,"_oprn":")" + oprn +
           R"(","_time":"20240325093001123"})";
}

std::string reply_body(const char* oprn, std::string_view blocks) {
    return std::string(R"({"TASystem":{"oprn":")") + oprn +
           R"("},"TAStatus":{"date":"20240325","time":"093001123","code":0,"count":2},)" + std::string(blocks) + "}";
}

std::string notify_header(const char* code) {
    return std::string(R"({"_c":"XCPNotify","_t":"TASP.NOTIFY.)") + code + R"(","U":"fake"})";
}

constexpr const char* stock_order =
    R"({"_oxtp":0,"domn":1,"date":"2024/03/25","lino":0,"sess":0,"txse":"00000000001","comp":6460,"sett":"26",)"
    R"("comm":"x0001","asty":1,"mark":"TAISEC","symb":"2330","losh":1,"txpt":0,"txpr":66,"txsh":2000,"txcn":0,)"
    R"("txst":10,"ttst":14,"txtr":0,"ttpt":0,"txvp":66.5,"txun":1000,"txvs":2000,"txex":0,"txem":1234.5,)"
    R"("ttov":2000,"ttor":66,"clor":"tag","tttm":"10:00:00","txtm":"09:00:00","txen":"新單","txec":"委託成功"})";

constexpr const char* stock_change =
    R"({"_oxtp":30,"domn":1,"date":"2024/03/25","lino":20,"sess":0,"txse":"00000000002","comp":6460,)"
    R"("sett":"26","comm":"x0002","asty":1,"mark":"TAISEC","symb":"2317","losh":2,"txpt":0,"txpr":100.5,)"
    R"("txsh":50,"txcn":0,"txst":30,"ttst":30,"txtr":0,"txvs":20,"ttov":50,"ttor":100.5,"tttm":"10:01:02",)"
    R"("txtm":"09:00:01","txen":"改量","txec":"成功","XBFTXSTTS":{"XBFTXSTTS":[)"
    R"({"tttp":30,"tttm":"10:01:02","ttov":50,"ttva":20,"ttor":5025,"ttra":2010},)"
    R"({"tttp":50,"tttm":"10:05:00","ttov":20,"ttva":20,"ttor":2010,"ttra":2020,"ttck":"0000"}]}})";

constexpr const char* stock_fill =
    R"({"date":"2024/03/25","comp":6460,"sett":"26","comm":"x0001","symb":"2330","losh":1,"txtr":0,)"
    R"("txse":"00000000001","clor":"tag","fxse":"F0001","agpr":66.0,"agsh":1000,"fxpr":66.0,)"
    R"("fxtm":"09:30:01.500","domn":1})";

constexpr const char* futopt_order =
    R"({"_oxtp":0,"domn":2,"date":"2024/03/25","lino":2,"sess":0,"txse":"00230177010","comp":6460,)"
    R"("sett":"1234567","comm":"C0002","asty":1,"mark":"TAIMEX","symb":"TXO","txun":1,"curr":"TWD",)"
    R"("exdt":202404,"stpr":18500,"capu":1,"losh":2,"sesy":"TXO2","seed":202405,"sesp":18500.5,"secp":2,)"
    R"("sels":1,"txpt":0,"txpr":101.5,"txvp":100,"txsh":3,"txvs":2,"txcn":10,"txtr":4,"txst":0,"ttst":14,)"
    R"("txex":1,"txem":101.5,"txtm":"09:00:00.000","ttov":3,"ttor":101,"ttpt":10,"clor":"note",)"
    R"("tttm":"09:30:01.500","ttec":"ec","txec":"xc","ttck":"0000"})";

constexpr const char* futopt_change =
    R"({"_oxtp":20,"domn":2,"date":"2024/03/25","lino":1,"sess":1,"txse":"00230177011","comp":6460,)"
    R"("sett":"1234567","comm":"C0003","mark":"TAIMEX","symb":"FITX","txun":1,"exdt":202404,"losh":1,)"
    R"("txpt":0,"txpr":20000,"txsh":2,"txcn":0,"txtr":0,"txst":30,"ttst":30,"txvs":1,"tttm":"09:31:00",)"
    R"("txtm":"09:30:00","XBFTXSTTS":{"XBFTXSTTS":[{"tttp":50,"tttm":"09:31:00","ttov":2,"ttva":1,)"
    R"("ttor":40000.0,"ttra":20010,"ttck":"9090"}]}})";

constexpr const char* futopt_fill =
    R"({"date":"2024/03/25","comp":6460,"sett":"1234567","comm":"C0002","symb":"TXO","losh":1,"txtr":0,)"
    R"("txse":"00230177010","clor":"mine","fxse":"F001","agpr":20890,"agsh":2,"fxpr":20890.5,)"
    R"("fxtm":"09:30:01.500","exdt":202404,"stpr":16000,"capu":2,"sesy":"TXO2","seed":202405,)"
    R"("sesp":16000.5,"secp":1,"sels":2,"domn":2})";

constexpr const char* stock_fill_list =
    R"("XBFTXFILS":{"XBFTXFILS":[)"
    R"({"date":"2024/03/25","comp":6460,"sett":"26","comm":"x0001","symb":"2330","losh":1,"txtr":0,)"
    R"("txse":"00000000001","fxse":"F0001","agpr":66.0,"agsh":1000,"fxpr":66.0,"fxtm":"09:30:01.500"},)"
    R"({"date":"2024/03/25","comp":6460,"sett":"26","comm":"x0003","symb":"0050","losh":2,"txtr":3,)"
    R"("fxse":"F0002","agpr":150.25,"agsh":3,"fxpr":150.25,"fxtm":"10:00:00.000","clor":"odd lot"}]})";

constexpr const char* inventory_list =
    R"("XBFTXACC":{"XBBACCFSS":{"XBBACCFSS":[)"
    R"({"date":"20240325","ptid":"26","comp":6460,"symb":"2330","fsno":0,"fsda":1000,"fsdo":1001,)"
    R"("fsdr":1002,"fsdm":1003,"fsdz":1004,"fsca":1005,"fsco":1006,"fscr":1007,"fscm":1008,"fsde":10,)"
    R"("fsdb":11,"fsdv":12,"fsdn":13,"fsdw":14,"fsce":15,"fscb":16,"fscv":17,"fscn":18},)"
    R"({"date":"20240325","ptid":"26","comp":6460,"symb":"2317","fsno":3,"fsda":2000,"fsdo":2001,)"
    R"("fsdr":2002,"fsdm":2003,"fsdz":2004,"fsca":2005,"fsco":2006,"fscr":2007,"fscm":2008,"fsde":10,)"
    R"("fsdb":11,"fsdv":12,"fsdn":13,"fsdw":14,"fsce":15,"fscb":16,"fscv":17,"fscn":18}]}})";

constexpr const char* login_blocks =
    R"("XPSAUTHN":{"ptid":"A123456789","lmor":"FAKE//127.0.0.1","ausq":0,"auec":"登入","auea":"成功"},)"
    R"("XPPPARTYS":{"XPPPARTYS":[)"
    R"({"comp":6460,"ptid":"26","domn":1,"mode":0,"chmm_21":"127.0.0.1","chmm_30":null,"chst_25":0,"name":"測試帳戶"},)"
    R"({"comp":6460,"ptid":"1234567","domn":2,"mode":0,"chmm_21":"127.0.0.1","chmm_30":null,"chst_25":0,)"
    R"("name":"測試帳戶"}]})";

// The list block of a reply, {"<key>":{"<key>":[records]}}, the records `times` over.
std::string list_of(const char* key, std::initializer_list<const char*> records, std::size_t times = 1) {
    std::string out = std::string("\"") + key + R"(":{")" + key + R"(":[)";
    for (std::size_t i = 0; i < times; ++i) {
        for (const char* record : records) {
            if (out.back() != '[') out += ',';
            out += record;
        }
    }
    return out + "]}";
}

const std::vector<Seed>& seeds() {
    static const std::vector<Seed> table = {
        {"stock_order_reply",
         reply_header("SetXBFTXOrd"),
         reply_body("SetXBFTXOrd", (std::string(R"("XBFTXORD":)") + stock_order)),
         {reads<stock::parse_order_result>}},
        {"stock_order_list_reply",
         reply_header("GetXBFTXOrd"),
         reply_body("GetXBFTXOrd", list_of("XBFTXORDS", {stock_order, stock_change}, 6)),
         {reads<stock::parse_order_results>, reads<stock::parse_batch_order_results>}},
        {"stock_fill_list_reply",
         reply_header("GetXBFTXFIL"),
         reply_body("GetXBFTXFIL", stock_fill_list),
         {reads<stock::parse_filled_history>}},
        {"inventory_reply",
         reply_header("WktXBFTXAcc"),
         reply_body("WktXBFTXAcc", inventory_list),
         {reads<stock::parse_inventories>}},
        {"futopt_order_reply",
         reply_header("SetXBFTXOrd"),
         reply_body("SetXBFTXOrd", (std::string(R"("XBFTXORD":)") + futopt_order)),
         {reads<futopt::FutOptOrderResult::from_order_reply>}},
        {"futopt_order_list_reply",
         reply_header("GetXBFTXOrd"),
         reply_body("GetXBFTXOrd", list_of("XBFTXORDS", {futopt_order, futopt_change})),
         {reads<futopt::parse_futopt_order_results>, reads<futopt::parse_futopt_batch_order_results>}},
        {"futopt_fill_list_reply",
         reply_header("GetXBFTXFIL"),
         reply_body("GetXBFTXFIL", list_of("XBFTXFILS", {futopt_fill}, 2)),
         {reads<futopt::parse_futopt_filled_history>}},
        {"login_reply", reply_header("MFALogin"), reply_body("MFALogin", login_blocks), {login_reads}},
        {"html_reply", R"({"_requestID":"7","Z":0,"_code":0,"Content-Type":"text/html"})",
         "<html><body>502 Bad Gateway</body></html>"},
        {"stock_order_report", notify_header("XBFTXORD"), stock_order, {}, ReportKind::Order},
        {"stock_change_report", notify_header("XBFTXORD"), stock_change, {}, ReportKind::OrderChanged},
        {"stock_fill_report", notify_header("XBFTXFIL"), stock_fill, {}, ReportKind::Filled},
        {"futopt_order_report", notify_header("XBFTXORD"), futopt_order, {}, ReportKind::FutoptOrder},
        {"futopt_change_report", notify_header("XBFTXORD"), futopt_change, {}, ReportKind::OrderFutoptChanged},
        {"futopt_fill_report", notify_header("XBFTXFIL"), futopt_fill, {}, ReportKind::FutoptFilled},
        {"calendar_push", notify_header("NGCCALND"),
         R"({"domn":1,"sbdm":0,"lino":0,"mark":"TAISEC","sess":0,"c15":{"tmno":1,"stts":0,"sust":0,)"
         R"("next":"0900","prev":"0830","start":"0900","finish":"1330"}})"},
        {"system_push", R"({"_c":"XCPSystem","_t":"TASP.SYSTEM","Z":0,"_code":0,"_mesg":"","_time":"093001123"})",
         R"({"mesg":"系統將於 18:00 維護","kind":1,"list":[1,2.5,"x",null,true]})"},
    };
    return table;
}

// ---- the incoming side of one connection, fed by hand ----

// A stream that never opened: an ending incoming-message thread only asks it to close.
class ClosedStream final : public transport::Stream {
public:
    bool write_text(std::string) override { return false; }
    bool ping() override { return false; }
    bool close() override { return true; }
    void cut() override {}
    void start_reader(std::shared_ptr<transport::ConnectionListener>) override {}
};

// Frames go to the listener as the reader thread hands them over, pushed ones on to a running
// incoming-message thread; a reply for the waiting call is then read as its caller reads it.
class IncomingSide {
public:
    IncomingSide() : registry_(std::make_shared<transport::WaitingCallRegistry>()) {
        session::IncomingMessages incoming(registry_);
        listener_ = incoming.listener();
        auto [stop_sender, stop_receiver] = channel::make_channel<std::monostate>();
        auto [event_sender, event_receiver] = channel::make_channel<session::SdkEvent>();
        auto [callback_sender, callback_receiver] = channel::make_channel<session::CallbackEvent>();
        stop_ = std::move(stop_sender);
        events_ = std::move(event_receiver);
        callbacks_ = std::move(callback_receiver);
        incoming.start_thread({std::move(stop_receiver), std::move(event_sender), std::move(callback_sender), 1,
                               std::chrono::hours(1), registry_,
                               std::make_shared<transport::WebSocketConnection>(std::make_shared<ClosedStream>(), 1),
                               std::make_shared<std::atomic<bool>>(true)});
    }
    IncomingSide(const IncomingSide&) = delete;
    IncomingSide& operator=(const IncomingSide&) = delete;
    ~IncomingSide() { finish(); }

    // The reader thread's part of one frame (it catches what the listener throws), then the
    // waiting caller's; the readers' verdicts on a reply that reached the call.
    std::vector<bool> receive(const std::string& frame, std::span<const ReplyReader> readers) {
        auto call = *registry_->register_call(reply_call_id);
        try {
            listener_->frame(frame);
        } catch (const std::exception&) {
            ++dropped_;
        }
        std::vector<bool> verdicts;
        auto item = call.try_recv();
        auto* raw = item ? std::get_if<transport::Raw>(&*item) : nullptr;
        if (!raw) return verdicts;
        const bool checked = static_cast<bool>(sdk_core::domain::check_response(raw->value));
        // A caller reads only a reply that passed the check; the readers meet any such body.
        for (ReplyReader read : readers) verdicts.push_back(read(raw->value) && checked);
        return verdicts;
    }

    // Ends the incoming-message thread once it has taken every frame; the kinds of the reports
    // it delivered, in order.
    std::vector<ReportKind> finish() {
        std::vector<ReportKind> kinds;
        if (!listener_) return kinds;
        listener_->shutdown();
        listener_.reset();
        while (auto event = events_.recv())
            if (event->kind() == session::SdkEvent::Kind::Disconnect) break;
        while (auto item = callbacks_.try_recv())
            std::visit(
                [&](const auto& report) {
                    if constexpr (requires { report.kind; }) kinds.push_back(report.kind);
                },
                *item);
        return kinds;
    }

    // Frames whose handling threw on the reader thread: logged and dropped there.
    int dropped() const { return dropped_; }

private:
    std::shared_ptr<transport::WaitingCallRegistry> registry_;
    std::shared_ptr<transport::ConnectionListener> listener_;
    std::optional<channel::Sender<std::monostate>> stop_;  // held: without it the thread would end at once
    channel::Receiver<session::SdkEvent> events_;
    channel::Receiver<session::CallbackEvent> callbacks_;
    int dropped_ = 0;
};

// ---- the mutations ----

// Values a field may turn into: other types, the edges of the integer widths, odd numbers, numbers
// as texts, containers of the wrong shape.
const Json swapped_values = Json::parse(R"([
    null, true, false, [], {}, 0, -1, 1, 50, 90, 2147483647, 2147483648, -2147483649,
    9223372036854775807, -9223372036854775808, 9223372036854775808, 18446744073709551615,
    0.5, -0.0, 1e308, -1e308, 4.9e-324, "", "0", "1", "-1", "9090", "2.5", "x", "XBFTXORD",
    [1, "a"], {"XBFTXSTTS": []}])");

// Texts a value cannot hold.
// clang-format off
constexpr std::string_view raw_values[] = {
    "1e400", "-1e400", "1e-400", "123456789012345678901234567890", "-123456789012345678901234567890",  // out of range
    "1E+2", "-0", "0.000000000000000000000000000001",                                                 // odd numbers
    "01", "+1", ".5", "1.", "0x10", "NaN", "Infinity", "tru", "nul", "'x'",                           // near-JSON
    "\"\xff\"", "\"\xc3\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xc0\xaf\"",               // broken UTF-8
    "\"\\ud800\"", "\"\\udbff\\udfff\"", "\"\\u0000\"", std::string_view("\"a\0b\"", 5),              // escapes, NUL
    "\"\\x\"", "\"\\", "\"\\u12\"", "\"\t\"",                                                         // broken texts
    "[,]", "{,}", "[1,]", "{\"a\"}", "{\"a\":}",                                                      // broken lists
};
// clang-format on

constexpr unsigned char interesting_bytes[] = {0x00, '"',  '\\', '{',  '}',  '[',  ']',  ',',  ':',
                                               ' ',  '\n', '0',  '9',  '-',  'e',  '.',  0x7f, 0x80,
                                               0xbf, 0xc0, 0xc3, 0xe6, 0xed, 0xf0, 0xf4, 0xf8, 0xff};

// The mutants of one seed; `donor` lends the rest of its frame to a spliced one.
class Mutator {
public:
    Mutator(const Seed& seed, const Seed& donor, std::uint32_t random_seed)
        : frame_(seed.header + seed.body), donor_(donor.header + donor.body), random_(random_seed) {
        if (Json::accept(seed.body)) parsed_ = {Json::parse(seed.header), Json::parse(seed.body)};
    }

    // Changes to the frame's parsed values (half of the mutants: most of them still read), to its
    // bytes, or both.
    std::string next() {
        const std::size_t mode = below(4);
        const bool values = mode < 2 || mode == 3;
        std::string text = values && parsed_ ? structured() : frame_;
        const std::size_t edits = mode == 2 ? 1 + below(3) : mode == 3 ? 1 : 0;
        for (std::size_t i = 0; i < edits; ++i) edit_bytes(text);
        return text;
    }

private:
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
    bool chance(std::size_t one_in) { return below(one_in) == 0; }

    // ---- changes to the parsed header and body ----

    std::string structured() {
        Json header = parsed_->first;
        Json body = parsed_->second;
        raw_.clear();
        const std::size_t changes = 1 + below(3);
        for (std::size_t i = 0; i < changes; ++i) change(chance(4) ? header : body);
        std::string text = header.dump() + body.dump();
        // A placeholder text stands for what a JSON value cannot hold; it dumps as "\u0001<n>".
        for (std::size_t i = 0; i < raw_.size(); ++i) {
            const std::string placeholder = "\"\\u0001" + std::to_string(i) + "\"";
            for (auto at = text.find(placeholder); at != std::string::npos;
                 at = text.find(placeholder, at + raw_[i].size()))
                text.replace(at, placeholder.size(), raw_[i]);
        }
        return text;
    }

    Json placeholder(std::string raw_text) {
        raw_.push_back(std::move(raw_text));
        return Json("\x01" + std::to_string(raw_.size() - 1));
    }

    static void collect(Json& value, std::vector<Json*>& out) {
        std::vector<Json*> pending{&value};
        while (!pending.empty()) {
            Json* v = pending.back();
            pending.pop_back();
            out.push_back(v);
            if (v->is_structured())
                for (auto& child : *v) pending.push_back(&child);
        }
    }

    std::string deep(const Json& inner) {
        static constexpr std::size_t depths[] = {2, 64, 127, 128, 129, 200, 3000};
        const std::size_t depth = depths[below(std::size(depths))];
        const bool arrays = chance(2);
        std::string text;
        text.reserve(depth * 6 + 16);
        for (std::size_t i = 0; i < depth; ++i) text += arrays ? "[" : "{\"a\":";
        text += inner.dump();
        text.append(depth, arrays ? ']' : '}');
        return text;
    }

    std::string long_text() {
        // Now and then past 64 KiB.
        const std::size_t n = chance(8) ? 70000 : chance(2) ? 300 : 5000;
        switch (below(3)) {
            case 0:
                return std::string(n, 'x');
            case 1: {
                std::string text;
                for (std::size_t i = 0; i < n / 3; ++i) text += "測";
                return text;
            }
            default: {
                std::string text = "\"";
                for (std::size_t i = 0; i < n / 6; ++i) text += "\\u0000";
                return text + "\"";  // raw: the escapes stay escapes
            }
        }
    }

    void change(Json& root) {
        std::vector<Json*> nodes;
        collect(root, nodes);
        Json& node = *nodes[below(nodes.size())];
        switch (below(9)) {
            case 0:
            case 1:
                node = swapped_values[below(swapped_values.size())];
                return;
            case 2:
                node = placeholder(std::string(raw_values[below(std::size(raw_values))]));
                return;
            case 3:  // a number as text, a text as a number
                if (node.is_number())
                    node = node.dump();
                else if (node.is_string())
                    node = placeholder(node.get<std::string>().empty() ? "0" : node.get<std::string>());
                else
                    node = "1";
                return;
            case 4: {
                std::string text = long_text();
                node = text.front() == '"' ? placeholder(std::move(text)) : Json(std::move(text));
                return;
            }
            case 5:
                node = placeholder(deep(node));
                return;
            case 6:
                change_object(node);
                return;
            case 7:
                change_array(node);
                return;
            default:  // an object read by position, or a list by key
                if (node.is_object()) {
                    Json values = Json::array();
                    for (auto& v : node) values.push_back(v);
                    node = std::move(values);
                } else if (node.is_array() && !node.empty()) {
                    Json keyed = Json::object();
                    for (std::size_t i = 0; i < node.size(); ++i) keyed[std::to_string(i)] = node[i];
                    node = std::move(keyed);
                }
                return;
        }
    }

    void change_object(Json& node) {
        if (!node.is_object()) return;
        if (node.empty()) {
            node["domn"] = swapped_values[below(swapped_values.size())];
            return;
        }
        auto it = node.begin();
        std::advance(it, static_cast<std::ptrdiff_t>(below(node.size())));
        const std::string key = it.key();
        switch (below(5)) {
            case 0:
                node.erase(key);
                return;
            case 1: {  // the same key twice: a placeholder key written as the key itself
                Json again = chance(2) ? it.value() : swapped_values[below(swapped_values.size())];
                raw_.push_back(sdk_core::Json(key).dump());
                node["\x01" + std::to_string(raw_.size() - 1)] = std::move(again);
                return;
            }
            case 2: {  // a key with one letter changed
                std::string renamed = key;
                if (!renamed.empty()) renamed[below(renamed.size())] ^= 0x20;
                Json value = std::move(it.value());
                node.erase(key);
                node[renamed] = std::move(value);
                return;
            }
            case 3:
                node[chance(2) ? std::string() : std::string("\x01") + "z"] = 1;
                return;
            default:
                node[key] = Json::object({{key, it.value()}});  // wrapped once more
                return;
        }
    }

    void change_array(Json& node) {
        if (!node.is_array()) return;
        if (node.empty()) {
            node.push_back(nullptr);
            return;
        }
        const std::size_t at = below(node.size());
        switch (below(3)) {
            case 0:
                node.erase(at);
                return;
            case 1: {  // a longer list
                const Json copy = node[at];
                const std::size_t more = 1 + below(60);
                for (std::size_t i = 0; i < more; ++i) node.push_back(copy);
                return;
            }
            default:
                node.clear();
                return;
        }
    }

    // ---- changes to the bytes ----

    unsigned char some_byte() {
        return chance(2) ? interesting_bytes[below(std::size(interesting_bytes))]
                         : static_cast<unsigned char>(below(256));
    }

    void edit_bytes(std::string& text) {
        if (text.empty()) {
            text.push_back(static_cast<char>(some_byte()));
            return;
        }
        const std::size_t at = below(text.size());
        switch (below(9)) {
            case 0:
                text[at] = static_cast<char>(text[at] ^ (1 << below(8)));
                return;
            case 1:
                text[at] = static_cast<char>(some_byte());
                return;
            case 2: {
                const std::size_t n = 1 + below(8);
                for (std::size_t i = 0; i < n; ++i)
                    text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), static_cast<char>(some_byte()));
                return;
            }
            case 3:
                text.erase(at, 1 + below(16));
                return;
            case 4: {  // a piece again somewhere else
                const std::string piece = text.substr(at, 1 + below(64));
                text.insert(below(text.size() + 1), piece);
                return;
            }
            case 5:
                text.resize(at);
                return;
            case 6: {  // cut just before or after a bracket, comma, colon or quote
                for (std::size_t tries = 0; tries < 32; ++tries) {
                    const std::size_t i = below(text.size());
                    if (std::string_view("{}[],:\"").find(text[i]) != std::string_view::npos) {
                        text.resize(i + below(2));
                        return;
                    }
                }
                return;
            }
            case 7:  // the rest from another frame
                text = text.substr(0, at) + donor_.substr(below(donor_.size()));
                return;
            default:
                text.insert(at, std::string(1 + below(4), chance(2) ? ' ' : '\0'));
                return;
        }
    }

    const std::string frame_;
    const std::string donor_;
    std::optional<std::pair<Json, Json>> parsed_;  // header and body, unless the body is no JSON
    std::mt19937 random_;
    std::vector<std::string> raw_;  // the texts the placeholders stand for
};

std::string shown(const std::string& frame) {
    constexpr std::size_t shown_bytes = 600;
    return sdk_core::schema::quoted(std::string_view(frame).substr(0, shown_bytes)) +
           (frame.size() > shown_bytes ? " ... (" + std::to_string(frame.size()) + " bytes)" : "");
}

std::string what_was_thrown() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "something that is no std::exception";
    }
}

// Runs the frames of one seed through a fresh incoming side; false after a failure.
template <class NextFrame>
bool run_frames(const Seed& seed, std::size_t count, NextFrame next_frame) {
    IncomingSide side;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string frame = next_frame(i);
        try {
            side.receive(frame, seed.readers);
        } catch (...) {
            ADD_FAILURE() << seed.name << " #" << i << " threw " << what_was_thrown() << "\n" << shown(frame);
            return false;
        }
    }
    side.finish();
    return true;
}

// ---- the tests ----

// The seeds are what they stand for: each reply reaches its call and reads, each report is
// delivered as its kind. Otherwise their mutants would stop short of the code they are for.
TEST(MutatedFrames, SeedsReachTheirReadersUnchanged) {
    IncomingSide side;
    std::vector<ReportKind> expected;
    for (const Seed& seed : seeds()) {
        const auto verdicts = side.receive(seed.header + seed.body, seed.readers);
        EXPECT_EQ(verdicts, std::vector<bool>(seed.readers.size(), true)) << seed.name;
        if (seed.report) expected.push_back(*seed.report);
    }
    EXPECT_EQ(side.finish(), expected);
    EXPECT_EQ(side.dropped(), 0);
}

// Each report kind writes its own line to the notify log, as a system push does: the kind's text
// and the seed's body, in arrival order.
TEST(MutatedFrames, SeedsWriteTheirNotifyLines) {
    qev_test::LogCapture log;
    ASSERT_TRUE(log.ok());
    const std::pair<std::string_view, std::string_view> rows[] = {
        {"stock_order_report", "[notify] body="},
        {"stock_change_report", "[notify order_change] body="},
        {"stock_fill_report", "[notify filled] body="},
        {"futopt_order_report", "[notify] body="},
        {"futopt_change_report", "[notify order_change] body="},
        {"futopt_fill_report", "[notify filled] body="},
        {"system_push", "[notify] systen body="},
    };
    std::vector<std::string> expected;
    {
        IncomingSide side;
        for (const auto& [name, line] : rows) {
            const auto& table = seeds();
            const auto seed = std::find_if(table.begin(), table.end(), [&](const Seed& s) { return s.name == name; });
            ASSERT_NE(seed, table.end()) << name;
            side.receive(seed->header + seed->body, {});
            expected.push_back(std::string(line) + Json::parse(seed->body).dump());
        }
    }
    std::vector<std::string> notify_lines;  // the notify log's lines read "[<time> INFO] <message>"
    constexpr std::string_view marker = " INFO] ";
    for (const std::string& line : log.lines())
        if (const auto at = line.find(marker); at != std::string::npos)
            notify_lines.push_back(line.substr(at + marker.size()));
    EXPECT_EQ(notify_lines, expected);
}

// With the cuts below, some three thousand frames a seed; the run stays short.
constexpr std::size_t mutants_per_seed = 1500;

TEST(MutatedFrames, NeitherCrashNorThrowWhereNothingCatches) {
    const auto& table = seeds();
    for (std::size_t s = 0; s < table.size(); ++s) {
        Mutator mutator(table[s], table[(s + 1) % table.size()], static_cast<std::uint32_t>(1000 + s));
        if (!run_frames(table[s], mutants_per_seed, [&](std::size_t) { return mutator.next(); })) return;
    }
}

// Every frame cut short at every byte: inside a key, a text, a number, between the values... Of a
// long frame, the first 2 KiB (header, status, first records) and the closing brackets.
TEST(MutatedFrames, FramesCutAnywhere) {
    constexpr std::size_t head = 2048, tail = 64;
    for (const Seed& seed : seeds()) {
        const std::string whole = seed.header + seed.body;
        const std::size_t skipped = whole.size() > head + tail ? whole.size() - head - tail : 0;
        const auto cut = [&](std::size_t i) { return whole.substr(0, i < head ? i : i + skipped); };
        if (!run_frames(seed, whole.size() - skipped, cut)) return;
    }
}

// With every log line written, the frames' log forms (a login reply's masked one among them)
// are made too.
TEST(MutatedFrames, LoggedAtTraceLevel) {
    qev_test::LogCapture log;
    ASSERT_TRUE(log.ok());
    const auto& table = seeds();
    for (std::size_t s = 0; s < table.size(); ++s) {
        Mutator mutator(table[s], table[(s + 1) % table.size()], static_cast<std::uint32_t>(2000 + s));
        if (!run_frames(table[s], 150, [&](std::size_t) { return mutator.next(); })) return;
    }
}

}  // namespace
}  // namespace mutated_frames_test
