#pragma once
// The explorer's Overview tab: the protocol's headline figures and a page of its transactions,
// asked side by side. A failure keeps what was shown and says why; a newer page request, or a
// client for another wallet, drops what an older one still delivers. Main thread only.
#include <cstdint>
#include <optional>

#include <QObject>
#include <QString>

#include "App/KeyedTask.hpp"
#include "Encoding/Json.hpp"
#include "Views/Explorer/ExplorerLoads.hpp"
#include "Views/Explorer/ExplorerTexts.hpp"

namespace kovra {

class ExplorerOverviewModel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* failed = "Failed to load overview.";

    explicit ExplorerOverviewModel(ExplorerLoads::ClientSource client, QObject* parent = nullptr);

    void load(int64_t page);
    // A pager's request: the page held within the payload's page count, then loaded.
    void requestPage(int64_t page);
    // What is under way is dropped, unseen (the page starts again for another wallet).
    void drop();
    // Publishes a state as a load does (pictures, tests of the view).
    void show(ExplorerTexts::Hero hero, std::optional<Json> transactions, bool loading, QString error);

    bool loading() const { return loading_; }
    const QString& error() const { return error_; }
    const ExplorerTexts::Hero& hero() const { return hero_; }
    const std::optional<Json>& transactions() const { return transactions_; }

    // What the tab draws, from the fields above.
    ExplorerTexts::HeroTexts heroTexts() const { return ExplorerTexts::heroTexts(hero_); }
    ExplorerTexts::Table table() const { return ExplorerTexts::table(transactions_); }
    QString activityTrailing() const { return ExplorerTexts::activityTrailing(transactions_); }

signals:
    // The figures, the transactions, the loading flag or the error changed.
    void changed();

private:
    ExplorerLoads::ClientSource client_;
    KeyedTask task_;
    bool loading_ = false;
    QString error_;
    ExplorerTexts::Hero hero_;
    std::optional<Json> transactions_;
};

} // namespace kovra
