#include "Storage/StoredWalletMark.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace kovra::StoredWalletMark {

bool present(const std::filesystem::path& folder) noexcept
{
    std::error_code error;
    return std::filesystem::is_regular_file(folder / fileName, error);
}

void set(const std::filesystem::path& folder, bool stored) noexcept
{
    const std::filesystem::path path = folder / fileName;
    if (!stored) {
        std::error_code error;
        std::filesystem::remove(path, error);
        return;
    }
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor >= 0) ::close(descriptor);
}

} // namespace kovra::StoredWalletMark
