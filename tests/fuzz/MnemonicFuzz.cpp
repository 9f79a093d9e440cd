// Recovery phrases are typed or pasted by the user. Checking one must never crash, and a phrase
// that passes must come back unchanged from its entropy (for ASCII text, which NFKD keeps as is).
#include <cstdlib>
#include <string_view>

#include "Keys/Mnemonic.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        kovra::SecretBytes entropy = kovra::Mnemonic::toEntropy(text);
        bool ascii = true;
        for (unsigned char c : text) ascii = ascii && c < 0x80;
        if (ascii && kovra::Mnemonic::fromEntropy(entropy).reveal() != text) std::abort();
        if (!kovra::Mnemonic::isValid(text)) std::abort();
    } catch (const kovra::Mnemonic::MnemonicError&) {
        if (kovra::Mnemonic::isValid(text)) std::abort();
    }
    return 0;
}
