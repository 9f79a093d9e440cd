#pragma once
// The explorer's paged transaction table (Action, Pool, Network, DEX, Status, Date, TX Link) with
// its pager, and the transaction sheet of one record. Both draw what the model computed and
// forward the user's page requests, link clicks and closing.
#include <cstdint>
#include <functional>

#include <QWidget>

#include "Views/Explorer/ExplorerTexts.hpp"

class QAbstractButton;

namespace kovra {

class Pager;

class TransactionList : public QWidget {
    Q_OBJECT
public:
    TransactionList(const ExplorerTexts::Table& table, std::function<void(int64_t)> onPage,
                    std::function<void(const QString&)> openLink, QWidget* parent = nullptr);
    // nullptr without rows.
    Pager* pager() const { return pager_; }

private:
    Pager* pager_ = nullptr;
};

class TransactionSheet : public QWidget {
    Q_OBJECT
public:
    TransactionSheet(const ExplorerTexts::Sheet& sheet, std::function<void(const QString&)> openLink,
                     QWidget* parent = nullptr);
    QAbstractButton* closeButton() const { return close_; }
    // nullptr when the record has no link.
    QAbstractButton* linkButton() const { return link_; }

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QAbstractButton* close_;
    QAbstractButton* link_ = nullptr;
};

} // namespace kovra
