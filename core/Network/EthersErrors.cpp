/*
 * Turns a receipt object from a node into the one-line text of a reverted transaction. A call to
 * revertMessage runs the receipt through receiptJSON, which reshapes it into a fixed set of
 * members, and then has stringify write that result and a small transaction object into the
 * sentence. The helpers take the pointer that find() gives, null for an absent member, so lookups
 * can be passed straight in. Nothing is kept between calls.
 */
#include "Network/EthersErrors.hpp"

#include <algorithm>
#include <charconv>

#include "Encoding/Graphemes.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/UIntBytes.hpp"
#include "Encoding/Units.hpp"
#include "Keys/Accounts.hpp"

namespace kovra::EthersErrors {

namespace {

// An absent key becomes a null member instead of a missing one, so the output has the same members
// whatever the node left out. A present value passes through with its type unchecked.
Json copied(const Json& object, std::string_view key)
{
    const Json* value = object.find(key);
    return value ? *value : Json();
}

Json address(const Json* value)
{
    if (!value || !value->isString()) return Json();
    return Json(Accounts::checksum(*value->string()));
}

// Amounts stay text so that large ones lose no digits: "0x5208" comes out as "21000". A member
// that is no string, or whose text does not read as a number, becomes null.
Json big(const Json* value)
{
    if (!value || !value->isString()) return Json();
    auto number = UIntBytes::fromText(*value->string());
    return number ? Json(number->description()) : Json();
}

// The first two characters go whatever they are (so "16" is no number), the rest is hex.
Json integer(const Json* value)
{
    if (!value || !value->isString()) return Json();
    const std::string& text = *value->string();
    std::string_view rest = std::string_view(text).substr(Graphemes::prefix(text, 2).size());
    uint64_t number = 0;
    // from_chars accepts no "0x", which is why the prefix is cut first: "0x1a" is read as "1a" and
    // gives 26. It stops at the first character that is not hex, so the end check is what refuses
    // "0x1g"; a value beyond 64 bits sets the error.
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number, 16);
    if (rest.empty() || error != std::errc() || end != rest.data() + rest.size()) return Json();
    return Json(number);
}

Json logJSON(const Json& log)
{
    JsonObject out;
    out.set("_type", "log");
    out.set("address", address(log.find("address")));
    out.set("blockHash", copied(log, "blockHash"));
    out.set("blockNumber", integer(log.find("blockNumber")));
    out.set("data", copied(log, "data"));
    out.set("index", integer(log.find("logIndex")));
    const Json* removed = log.find("removed");
    // Anything but a real boolean counts as false here, not null.
    out.set("removed", removed && removed->isBool() ? *removed : Json(false));
    const Json* topics = log.find("topics");
    out.set("topics", topics ? *topics : Json::emptyArray());
    out.set("transactionHash", copied(log, "transactionHash"));
    out.set("transactionIndex", integer(log.find("transactionIndex")));
    return Json(std::move(out));
}

Json logsJSON(const Json* logs)
{
    JsonArray out;
    if (!logs || !logs->isArray()) return Json(std::move(out));
    // The whole list is checked before any entry is converted: one entry that is not an object
    // empties the result, so no partial list is given.
    for (const Json& log : *logs->array())
        if (!log.isObject()) return Json(JsonArray{});
    for (const Json& log : *logs->array()) out.push_back(logJSON(log));
    return Json(std::move(out));
}

} // namespace

Json receiptJSON(const Json& r)
{
    JsonObject out;
    out.set("_type", "TransactionReceipt");
    out.set("blobGasPrice", big(r.find("blobGasPrice")));
    out.set("blobGasUsed", big(r.find("blobGasUsed")));
    out.set("blockHash", copied(r, "blockHash"));
    out.set("blockNumber", integer(r.find("blockNumber")));
    out.set("contractAddress", address(r.find("contractAddress")));
    out.set("cumulativeGasUsed", big(r.find("cumulativeGasUsed")));
    out.set("from", address(r.find("from")));
    // A present but null effectiveGasPrice wins over gasPrice, as in ethers' receipt reader.
    const Json* price = r.find("effectiveGasPrice");
    out.set("gasPrice", big(price ? price : r.find("gasPrice")));
    out.set("gasUsed", big(r.find("gasUsed")));
    out.set("hash", copied(r, "transactionHash"));
    out.set("index", integer(r.find("transactionIndex")));
    out.set("logs", logsJSON(r.find("logs")));
    out.set("logsBloom", copied(r, "logsBloom"));
    out.set("root", copied(r, "root"));
    out.set("status", integer(r.find("status")));
    out.set("to", address(r.find("to")));
    return Json(std::move(out));
}

std::string stringify(const Json* value)
{
    // Must stay first, since everything below dereferences the pointer.
    if (!value || value->isNull()) return "null";
    if (const JsonArray* array = value->array()) {
        std::string out = "[ ";
        for (std::size_t i = 0; i < array->size(); ++i) {
            if (i) out += ", ";
            out += stringify(&(*array)[i]);
        }
        // An empty array comes out as "[  ]" with two spaces, one from each bracket; an empty
        // object likewise as "{  }".
        return out + " ]";
    }
    if (const JsonObject* object = value->object()) {
        // Pointers are sorted, not members, so nothing is copied and the receipt keeps its own
        // order.
        std::vector<const JsonMember*> members;
        for (const JsonMember& member : *object) members.push_back(&member);
        // Byte order of UTF-8 is code-point order; ethers sorts by UTF-16 units, which differs
        // only for keys beyond the Basic Multilingual Plane, and receipts have none.
        std::sort(members.begin(), members.end(),
                  [](const JsonMember* a, const JsonMember* b) { return a->key < b->key; });
        std::string out = "{ ";
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i) out += ", ";
            out += Json(members[i]->key).dump() + ": " + stringify(&members[i]->value);
        }
        return out + " }";
    }
    if (value->isString()) return value->dump();
    if (auto flag = value->boolean()) return *flag ? "true" : "false";
    if (auto number = value->number()) return Units::jsString(*number);
    return JS::string(value);
}

std::string revertMessage(const Json& receipt)
{
    Json r = receiptJSON(receipt);
    JsonObject transaction;
    // The addresses come from the converted receipt, so they read the same here as in the receipt
    // part further on.
    transaction.set("to", copied(r, "to"));
    transaction.set("from", copied(r, "from"));
    transaction.set("data", "");
    const Json sendTransaction("sendTransaction");
    const Json nothing;
    const Json tx(std::move(transaction));
    std::string text = "transaction execution reverted (";
    text += "action=" + stringify(sendTransaction);
    // The parts at this level keep the fixed order written here; stringify sorts keys just inside
    // the nested objects.
    for (const char* key : {"data", "reason", "invocation", "revert"}) text += std::string(", ") + key + "=" + stringify(nothing);
    text += ", transaction=" + stringify(tx);
    text += ", receipt=" + stringify(r);
    text += ", code=CALL_EXCEPTION, version=6.16.0)";
    return text;
}

} // namespace kovra::EthersErrors
