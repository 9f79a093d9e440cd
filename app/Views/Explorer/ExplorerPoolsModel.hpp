#pragma once
// The explorer's Pools tab, the "Pool Universe": a page of pools in a mode and a sort order, the
// highlighted and the open pool, and the open pool's 30-day history. Another page, sort or mode
// drops what an earlier request still delivers, another pool drops the history of the one before,
// and a client for another wallet drops both. Main thread only.
#include <cstdint>
#include <optional>

#include <QObject>
#include <QString>

#include "App/KeyedTask.hpp"
#include "Encoding/Json.hpp"
#include "Views/Explorer/ExplorerLoads.hpp"
#include "Views/Explorer/ExplorerPanels.hpp"

namespace kovra {

class ExplorerPoolsModel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* failed = "Failed to load pools.";

    explicit ExplorerPoolsModel(ExplorerLoads::ClientSource client, QObject* parent = nullptr);

    // The part of the page's load id that is this tab's: mode, page and sort.
    QString loadKey() const;
    void load();
    // Loads the open pool's history once another pool has opened (or none).
    void followSelection();
    // What is under way is dropped, unseen, and the open pool's history is asked again at the next
    // followSelection (the page starts again for another wallet).
    void drop();
    // The panel: a column header, a mode button, a row, the pager.
    void pressHeader(const QString& key);
    void pressMode(const QString& mode);
    void pressRow(const QString& id);
    void requestPage(int64_t page);
    // A pool the search found: highlighted and open on the first page of all pools. Nothing is
    // published (the search publishes once it has moved to the tab).
    void reveal(const QString& address);

    bool loading() const { return loading_; }
    const QString& error() const { return error_; }
    const std::optional<Json>& list() const { return list_; }
    const ExplorerPanels::PoolsState& state() const { return state_; }
    const Json& history() const { return history_; }
    bool historyLoading() const { return historyLoading_; }

signals:
    // Anything the tab shows changed.
    void changed();

private:
    void apply(const ExplorerPanels::PoolsState& next);
    void loadHistory();

    ExplorerLoads::ClientSource client_;
    KeyedTask task_;
    KeyedTask historyTask_;
    std::optional<QString> historyTaskKey_;

    bool loading_ = false;
    QString error_;
    std::optional<Json> list_;
    ExplorerPanels::PoolsState state_;
    Json history_ = Json(JsonArray());
    bool historyLoading_ = false;
};

} // namespace kovra
