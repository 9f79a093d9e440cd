#pragma once
// The user's market history page: Refresh in the header and one card with the tabs (buys, sales,
// claims) over the state (loading, error, empty, claims not loaded) or the tab's table, with
// transaction links and, for a buy, Open to its payment status page. Starts the model's load when
// first shown.
#include <QWidget>

namespace kovra {

class P2PHistoryModel;
class P2PIconButton;
class P2PPage;
class P2PSegments;
class P2PTable;
struct P2PTxLink;

class P2PHistoryView : public QWidget {
    Q_OBJECT
public:
    // Takes the model.
    explicit P2PHistoryView(P2PHistoryModel* model, QWidget* parent = nullptr);
    P2PHistoryModel& model() const { return *model_; }
    P2PPage* page() const { return page_; }
    P2PIconButton* refreshButton() const { return refresh_; }
    P2PSegments* segments() const { return segments_; }
    // The tab's table on show; null in any other state.
    P2PTable* table() const { return table_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    QWidget* link(const P2PTxLink& tx);

    P2PHistoryModel* model_;
    P2PPage* page_;
    P2PIconButton* refresh_;
    P2PSegments* segments_;
    QWidget* state_;
    P2PTable* table_ = nullptr;
    bool started_ = false;
};

} // namespace kovra
