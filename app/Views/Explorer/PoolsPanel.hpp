#pragma once
// The explorer's Pools tab, the "Pool Universe": the mode buttons with their counts, the loading
// or failure line, or the sortable table of the current page (the highlighted row tinted, the open
// row followed by the pool's detail and 30-day history) and its pager. Rebuilt from the model when
// what it shows changes; clicks go to the model.
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "Encoding/Json.hpp"
#include "Kit/Button.hpp"

class QAbstractButton;
class QVBoxLayout;

namespace kovra {

class ExplorerPoolsModel;
class Pager;

class PoolsPanel : public QWidget {
    Q_OBJECT
public:
    // `openLink` opens a pool's page.
    PoolsPanel(ExplorerPoolsModel& model, std::function<void(const QString&)> openLink, QWidget* parent = nullptr);
    void render();

    Button* modeButton(const QString& mode) const;
    QAbstractButton* headerButton(const QString& key) const;
    // The table's rows in order (the clickable area of each).
    const std::vector<QPointer<QAbstractButton>>& rows() const { return rows_; }
    // The open pool's detail, or nullptr.
    QWidget* detail() const { return detail_; }
    // The pool page button of the open detail, or nullptr.
    QAbstractButton* poolLink() const { return poolLink_; }
    Pager* pager() const { return pager_; }
    // The loading or failure line's message ("" while the table shows).
    QString stateMessage() const { return stateMessage_; }

private:
    struct Seen;
    void build();
    QWidget* table();
    QWidget* detailFor(const Json& row, const QString& id);

    ExplorerPoolsModel& model_;
    std::function<void(const QString&)> openLink_;
    QVBoxLayout* content_;
    std::shared_ptr<Seen> seen_;
    std::map<QString, QPointer<Button>> modes_;
    std::map<QString, QPointer<QAbstractButton>> headers_;
    std::vector<QPointer<QAbstractButton>> rows_;
    QPointer<QWidget> detail_;
    QPointer<QAbstractButton> poolLink_;
    QPointer<Pager> pager_;
    QString stateMessage_;
};

} // namespace kovra
