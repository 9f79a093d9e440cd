#pragma once
// EIP-712 typed structured data: struct types, a domain and a message become a 32-byte digest,
// signed into "0x" + r ‖ s ‖ v. Covers string, bytes, bytes1…32, address, bool, uint*, arrays
// and nested structs; signed integers are refused. Immutable once built; safe to share.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Base/Bytes.hpp"
#include "Base/Error.hpp"
#include "Crypto/Hashes.hpp"
#include "Encoding/Json.hpp"

namespace kovra {

class EIP712 {
public:
    class TypedDataError : public Error {
    public:
        enum class Kind { unknownType, missingValue, badValue };

        static TypedDataError unknownType(std::string type) { return {Kind::unknownType, {}, std::move(type)}; }
        static TypedDataError missingValue(std::string field) { return {Kind::missingValue, std::move(field), {}}; }
        static TypedDataError badValue(std::string field, std::string type)
        {
            return {Kind::badValue, std::move(field), std::move(type)};
        }

        Kind kind() const noexcept { return kind_; }
        const std::string& field() const noexcept { return field_; }
        const std::string& type() const noexcept { return type_; }
        bool operator==(const TypedDataError& other) const noexcept
        {
            return kind_ == other.kind_ && field_ == other.field_ && type_ == other.type_;
        }

    private:
        TypedDataError(Kind kind, std::string field, std::string type);
        Kind kind_;
        std::string field_;
        std::string type_;
    };

    struct Field {
        std::string name;
        std::string type; // "uint256", "address", "Person", "Person[]", "bytes32[3]", …
        bool operator==(const Field&) const = default;
    };
    // Ordered by name in code-point order, which encodeType relies on.
    using Types = std::map<std::string, std::vector<Field>, std::less<>>;

    // The domain's values are read for the keys name, version, chainId, verifyingContract, salt.
    EIP712(JsonObject domain, Types types) : domain_(std::move(domain)), types_(std::move(types)) {}

    // The "types" member of an eth_signTypedData_v4 document: {"Name": [{"name", "type"}, …], …}.
    // Throws TypedDataError(badValue) naming "types" when it has another shape.
    static Types typesFromJson(const Json& types);

    // "0x" + r ‖ s ‖ v (v = 27 + recovery id). Throws TypedDataError or Secp256k1::KeyError.
    std::string sign(std::string_view primaryType, const Json& message, BytesView privateKey) const;
    // Keccak-256(0x19 0x01 ‖ domainSeparator ‖ hashStruct(message)); domain errors come first.
    Hash256 digest(std::string_view primaryType, const Json& message) const;
    Hash256 domainSeparator() const;
    Hash256 hashStruct(std::string_view type, const Json& data) const { return hashStruct(type, data, types_); }

    // Type t followed by the structs it refers to, sorted: Mail(Person from,…)Person(…).
    static std::string encodeType(std::string_view type, const Types& types);

    // The one struct that no field of any struct names. Throws TypedDataError(unknownType)
    // carrying "ambiguous primary type: " and the candidates, sorted, as ["A", "B"] ([] for none).
    std::string primaryType() const;

    const JsonObject& domain() const noexcept { return domain_; }
    const Types& types() const noexcept { return types_; }

private:
    static Hash256 hashStruct(std::string_view type, const Json& data, const Types& types);
    static void encodeValue(Bytes& out, const Json& value, std::string_view type, const std::string& field,
                            const Types& types);

    JsonObject domain_;
    Types types_;
};

} // namespace kovra
