/*
 * Turns a domain and a typed JSON message into one 32-byte digest and signs it. sign() calls
 * digest(), which hashes the domain and the message through the same hashStruct(); that hashes the
 * text from encodeType() and appends one 32-byte word per field from encodeValue(). encodeValue()
 * calls itself for array elements and hashStruct() for nested structs, so a depth counter bounds
 * the recursion. Bad input surfaces as a TypedDataError from the step that meets it, before the
 * private key is used.
 */
#include "Signing/EIP712.hpp"

#include <charconv>
#include <set>

#include "Encoding/Hex.hpp"
#include "Encoding/UIntBytes.hpp"
#include "Keys/Secp256k1.hpp"

namespace kovra {
namespace {

// Nested arrays and structs recurse; a document from outside cannot nest deeper than this.
constexpr int maxDepth = 64;

std::string describe(EIP712::TypedDataError::Kind kind, const std::string& field, const std::string& type)
{
    switch (kind) {
    case EIP712::TypedDataError::Kind::unknownType: return "unknown EIP-712 type " + type;
    case EIP712::TypedDataError::Kind::missingValue: return "missing EIP-712 value " + field;
    case EIP712::TypedDataError::Kind::badValue: return "bad EIP-712 value " + field + " of type " + type;
    }
    return "invalid EIP-712 data";
}

// Cuts at the first bracket, so Person[2][] gives Person; without a bracket find() returns npos
// and the whole name stays.
std::string_view baseName(std::string_view type) { return type.substr(0, type.find('[')); }

// Gathers the type and the structs reachable through its fields. Entering a name before descending
// ends the walk on cyclic types, such as a Person with a Person[] field; names without an entry in
// the map, such as uint256, stop it too.
void collect(std::string_view type, std::set<std::string, std::less<>>& found, const EIP712::Types& types)
{
    auto entry = types.find(baseName(type));
    if (entry == types.end() || found.contains(entry->first)) return;
    found.insert(entry->first);
    for (const auto& field : entry->second) collect(field.type, found, types);
}

// "0x" + hex, lower-case prefix only.
std::optional<Bytes> hexBytes(const Json& value)
{
    const std::string* text = value.string();
    if (!text || !std::string_view(*text).starts_with("0x")) return std::nullopt;
    return fromHex(std::string_view(*text).substr(2));
}

// A JSON number counts only if it is exactly a uint64; larger values have to come as text. The
// caller turns nullopt into badValue.
std::optional<UIntBytes> uint(const Json& value)
{
    if (const std::string* text = value.string()) return UIntBytes::fromText(*text);
    if (const JsonNumber* number = value.numberValue()) {
        if (auto exact = number->uint64()) return UIntBytes(*exact);
    }
    return std::nullopt;
}

void appendWord(Bytes& out, BytesView word) { out.insert(out.end(), word.begin(), word.end()); }

// Shared by the nested encodeValue() calls of one thread; hashing on other threads does not add to
// it.
thread_local int depth = 0;
struct DepthGuard {
    DepthGuard(const std::string& field, std::string_view type)
    {
        // A throwing constructor gets no destructor call, so the count is taken back here. Arrays
        // and structs take a level each: 64 may be open at once, and a Person[] field inside
        // Person uses two per generation.
        if (++depth > maxDepth) {
            --depth;
            throw EIP712::TypedDataError::badValue(field, std::string(type));
        }
    }
    ~DepthGuard() { --depth; }
};

// The order matters: it goes into the domain's type text and so into its hash.
const EIP712::Field domainFields[] = {
    {"name", "string"},
    {"version", "string"},
    {"chainId", "uint256"},
    {"verifyingContract", "address"},
    {"salt", "bytes32"},
};

} // namespace

// The base is built first, so describe() reads field and type before they are moved into the
// members.
EIP712::TypedDataError::TypedDataError(Kind kind, std::string field, std::string type)
    : Error(describe(kind, field, type)), kind_(kind), field_(std::move(field)), type_(std::move(type))
{
}

EIP712::Types EIP712::typesFromJson(const Json& json)
{
    const JsonObject* object = json.object();
    if (!object) throw TypedDataError::badValue("types", "object");
    Types types;
    for (const auto& [name, fieldsJson] : *object) {
        const JsonArray* fields = fieldsJson.array();
        if (!fields) throw TypedDataError::badValue("types", "object");
        // operator[] makes the entry even when the field list is empty, so such a struct is still
        // a known type.
        std::vector<Field>& list = types[name];
        for (const Json& fieldJson : *fields) {
            const Json* fieldName = fieldJson.find("name");
            const Json* fieldType = fieldJson.find("type");
            if (!fieldName || !fieldType || !fieldName->isString() || !fieldType->isString())
                throw TypedDataError::badValue("types", "object");
            list.push_back({*fieldName->string(), *fieldType->string()});
        }
    }
    return types;
}

std::string EIP712::encodeType(std::string_view type, const Types& types)
{
    std::set<std::string, std::less<>> found;
    collect(type, found, types);
    // The asked type leads and the others follow in the set's sorted order, each once: Mail with
    // two Person fields gives Mail(Person from,Person to)Person(string name). The views point into
    // `found`, which must outlive `order`.
    std::vector<std::string_view> order = {type};
    for (const auto& name : found)
        if (name != type) order.push_back(name);

    std::string out;
    for (std::string_view name : order) {
        auto entry = types.find(name);
        if (entry == types.end()) throw TypedDataError::unknownType(std::string(name));
        out.append(name).push_back('(');
        for (std::size_t i = 0; i < entry->second.size(); ++i) {
            if (i) out.push_back(',');
            out.append(entry->second[i].type).append(" ").append(entry->second[i].name);
        }
        out.push_back(')');
    }
    return out;
}

Hash256 EIP712::hashStruct(std::string_view type, const Json& data, const Types& types)
{
    auto entry = types.find(type);
    if (entry == types.end()) throw TypedDataError::unknownType(std::string(type));
    std::string encodedType = encodeType(type, types);
    Hash256 typeHash = Hashes::keccak256(asBytes(encodedType));
    Bytes encoded(typeHash.begin(), typeHash.end());
    // The declared order, not the order in the JSON, decides the encoding; members of data that
    // the type does not declare are ignored.
    for (const Field& field : entry->second) {
        const Json* value = data.find(field.name);
        if (!value) throw TypedDataError::missingValue(field.name);
        encodeValue(encoded, *value, field.type, field.name, types);
    }
    return Hashes::keccak256(encoded);
}

void EIP712::encodeValue(Bytes& out, const Json& value, std::string_view type, const std::string& field,
                         const Types& types)
{
    if (type.ends_with("]")) {
        // Brackets are peeled from the right: Person[2][] is an array of Person[2]. The element
        // words are joined without a length and hashed into one word, so an empty array becomes
        // the hash of no bytes.
        std::size_t open = type.rfind('[');
        if (open == std::string_view::npos) throw TypedDataError::unknownType(std::string(type));
        const JsonArray* elements = value.array();
        if (!elements) throw TypedDataError::badValue(field, std::string(type));
        DepthGuard guard(field, type);
        std::string_view elementType = type.substr(0, open);
        Bytes joined;
        for (const Json& element : *elements) encodeValue(joined, element, elementType, field, types);
        appendWord(out, Hashes::keccak256(joined));
        return;
    }
    if (types.find(type) != types.end()) {
        if (!value.isObject()) throw TypedDataError::badValue(field, std::string(type));
        DepthGuard guard(field, type);
        appendWord(out, hashStruct(type, value, types));
        return;
    }
    auto bad = [&] { return TypedDataError::badValue(field, std::string(type)); };
    if (type == "string") {
        if (!value.isString()) throw bad();
        appendWord(out, Hashes::keccak256(asBytes(*value.string())));
        return;
    }
    if (type == "bytes") {
        auto bytes = hexBytes(value);
        if (!bytes) throw bad();
        appendWord(out, Hashes::keccak256(*bytes));
        return;
    }
    if (type == "address") {
        const std::string* text = value.string();
        if (!text) throw bad();
        std::string_view digits = *text;
        if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
        auto bytes = digits.size() == 40 ? fromHex(digits) : std::nullopt;
        if (!bytes) throw bad();
        // Addresses are right-aligned: 12 zero bytes and the 20 address bytes make the word.
        out.insert(out.end(), 12, 0);
        appendWord(out, *bytes);
        return;
    }
    if (type == "bool") {
        if (!value.isBool()) throw bad();
        out.insert(out.end(), 31, 0);
        out.push_back(*value.boolean() ? 1 : 0);
        return;
    }
    // Besides uint, only bytes1 to bytes32 are left to accept. The whole suffix has to parse as
    // the size, so bytes33, bytes4x and int256 end as unknownType.
    if (!type.starts_with("uint")) {
        unsigned size = 0;
        std::string_view digits = type.starts_with("bytes") ? type.substr(5) : std::string_view();
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
        bool fixedBytes = !digits.empty() && error == std::errc() && end == digits.data() + digits.size()
            && digits.front() != '+' && size >= 1 && size <= 32;
        if (!fixedBytes) throw TypedDataError::unknownType(std::string(type));
        auto bytes = hexBytes(value);
        if (!bytes || bytes->size() != size) throw bad();
        // Fixed bytes are left-aligned, the reverse of addresses: bytes4 gives its 4 bytes, then
        // 28 zeros.
        appendWord(out, *bytes);
        out.insert(out.end(), 32 - size, 0);
        return;
    }
    auto number = uint(value);
    auto word = number ? number->word() : std::nullopt;
    if (!word) throw bad();
    appendWord(out, *word);
}

std::string EIP712::primaryType() const
{
    // A struct whose name no field uses is a candidate: Mail with Person fields leaves just Mail.
    // EIP712Domain gets no special case, so if it stands in types_ beside Mail, both are
    // candidates and the call throws. Structs that refer only to each other leave none.
    std::set<std::string, std::less<>> named;
    for (const auto& [name, fields] : types_)
        for (const Field& field : fields) named.emplace(baseName(field.type));
    std::vector<std::string> candidates;
    for (const auto& [name, fields] : types_)
        if (!named.contains(name)) candidates.push_back(name);
    if (candidates.size() == 1) return candidates.front();
    std::string list = "[";
    for (const std::string& name : candidates) list += (list.size() > 1 ? ", \"" : "\"") + name + "\"";
    throw TypedDataError::unknownType("ambiguous primary type: " + list + "]");
}

Hash256 EIP712::domainSeparator() const
{
    // The domain's type is built from the keys present, not taken from types_: name and chainId
    // alone give EIP712Domain(string name,uint256 chainId). Keys outside domainFields do not enter
    // the hash.
    Types domainTypes;
    std::vector<Field>& fields = domainTypes["EIP712Domain"];
    for (const Field& field : domainFields)
        if (domain_.contains(field.name)) fields.push_back(field);
    return hashStruct("EIP712Domain", Json(domain_), domainTypes);
}

Hash256 EIP712::digest(std::string_view primaryType, const Json& message) const
{
    Hash256 separator = domainSeparator();
    Hash256 structHash = hashStruct(primaryType, message, types_);
    // Two prefix bytes and two 32-byte hashes make 66 bytes.
    Bytes data = {0x19, 0x01};
    data.insert(data.end(), separator.begin(), separator.end());
    data.insert(data.end(), structHash.begin(), structHash.end());
    return Hashes::keccak256(data);
}

std::string EIP712::sign(std::string_view primaryType, const Json& message, BytesView privateKey) const
{
    Hash256 hash = digest(primaryType, message);
    Secp256k1::RecoverableSignature signature = Secp256k1::signRecoverable(hash, privateKey);
    // r, s and v make 65 bytes; recovery id 0 or 1 becomes v 27 or 28.
    Bytes out(signature.r.begin(), signature.r.end());
    out.insert(out.end(), signature.s.begin(), signature.s.end());
    out.push_back(static_cast<uint8_t>(27 + signature.recoveryId));
    return "0x" + hex(out);
}

} // namespace kovra
