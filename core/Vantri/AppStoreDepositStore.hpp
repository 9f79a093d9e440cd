#pragma once
// The deposit run's Store over the application's settings store. The markers are kept as the JSON
// objects the portfolio page reads (depositPendingKey): a text that is not a JSON object is
// refused, never stored. A write that fails is logged and thrown, so the run knows what it lost;
// a stored value that is not an object is unreadable (thrown), not absent.
#include <memory>

#include "Storage/AppStore.hpp"
#include "Vantri/VantriDepositRun.hpp"

namespace kovra::VantriNewPosition {

class AppStoreDepositStore final : public Store {
public:
    explicit AppStoreDepositStore(std::shared_ptr<AppStore> store) : store_(std::move(store)) {}

    // The stored object as compact JSON text; none when nothing is stored.
    std::optional<std::string> string(std::string_view key) const override;
    void setString(std::string_view key, const std::string& text) override;
    void remove(std::string_view key) override;

private:
    std::shared_ptr<AppStore> store_;
};

} // namespace kovra::VantriNewPosition
