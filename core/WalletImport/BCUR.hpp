#pragma once
// Decoding of the browser extension's sync text: BC-UR single- or multi-part URs ("ur:type/…")
// in minimal bytewords with a CRC-32 trailer, a small CBOR subset, and the fountain decoder for
// multi-part messages. The result is the encrypted sync envelope. Pure functions; nothing stored.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Base/Bytes.hpp"
#include "Base/Error.hpp"
#include "WalletImport/FountainDecoder.hpp"
#include "WalletImport/LevelDB.hpp"

namespace kovra::BCUR {

// Sync texts and files larger than this are refused before decoding.
inline constexpr std::size_t maxSyncInputSize = std::size_t{4} << 20;

class URError : public Error {
public:
    enum class Kind {
        invalidBytewords,
        invalidScheme,
        invalidPathLength,
        invalidType,
        invalidSequenceComponent,
        invalidChecksum,
        invalidCBOR,
        invalidPart
    };

    static URError invalidBytewords(std::string reason) { return {Kind::invalidBytewords, std::move(reason)}; }
    static URError of(Kind kind) { return {kind, {}}; }

    Kind kind() const noexcept { return kind_; }
    const std::string& reason() const noexcept { return reason_; }
    bool operator==(const URError& other) const noexcept { return kind_ == other.kind_ && reason_ == other.reason_; }

private:
    URError(Kind kind, std::string reason);
    Kind kind_;
    std::string reason_;
};

// The sentence shown on the sync scan screen.
class SyncInputError : public Error {
public:
    explicit SyncInputError(const std::string& description) : Error(description) {}
    std::string description() const { return what(); }
    bool operator==(const SyncInputError& other) const noexcept { return std::string_view(what()) == other.what(); }
};

// unsigned integer (major type 0), byte string (2) or array (4).
struct CBOR {
    std::variant<uint64_t, Bytes, std::vector<CBOR>> value;
    bool operator==(const CBOR&) const = default;
};

// Arrays deeper than this are refused as invalid CBOR.
inline constexpr int maxCBORDepth = 32;

class Decoder {
public:
    // True when the part was taken, false when ignored. Throws URError for a malformed part.
    bool receive(std::string_view part);

    bool isComplete() const noexcept { return resultCBOR_ && !resultCBOR_->empty(); }
    bool isSuccess() const noexcept { return !error_ && isComplete(); }
    double estimatedPercentComplete() const { return fountain_.estimatedPercentComplete(); }
    const std::optional<Bytes>& resultCBOR() const noexcept { return resultCBOR_; }
    const std::optional<URError>& error() const noexcept { return error_; }
    const std::string& expectedType() const noexcept { return expectedType_; }

private:
    std::string expectedType_;
    FountainDecoder fountain_;
    std::optional<Bytes> resultCBOR_;
    std::optional<URError> error_;
};

struct SyncInput {
    Bytes payload;
    int64_t progress = 0; // percent
};

// Every "ur:[a-z0-9/-]+" in the lower-cased text, longest matches, first occurrences only.
std::vector<std::string> extractParts(std::string_view text);
// The bytes of a minimal bytewords body, without its CRC-32 trailer.
Bytes decodeBytewords(std::string_view body);
CBOR readCBOR(LevelDB::Reader& reader, int depth = 0);
// The content of the CBOR byte string at the start of the bytes; invalidCBOR otherwise.
Bytes payloadBytes(BytesView cbor);
// The envelope carried by the pasted or loaded text, with the progress in percent. Throws
// SyncInputError (with the sentence for the user), or URError::invalidCBOR when the message is
// not a byte string.
SyncInput decodeSyncInput(std::string_view text);
// The text of a dropped or chosen sync file; SyncInputError when it is larger than
// maxSyncInputSize (checked before reading) or cannot be read.
std::string readSyncFile(const std::filesystem::path& file);

} // namespace kovra::BCUR
