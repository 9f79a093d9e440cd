#pragma once
// The explorer's paged transaction table (Action, Pool, Network, DEX, Status, Date, TX Link) with
// its pager, and the transaction sheet of one record. Both draw what the model computed and
// forward the user's page requests, link clicks and closing.
//
// The table is an item view over the page's rows, painted as a grid of labels would be: a page of
// thousands of records costs no widget per cell. Tab enters it and leaves it, the arrows move
// between cells, Return on a link cell (or a click on its text) opens the link, and screen
// readers read it as a table with its headings.
#include <cstdint>
#include <functional>
#include <vector>

#include <QTableView>
#include <QWidget>

#include "Views/Explorer/ExplorerTexts.hpp"

class QAbstractButton;

namespace kovra {

class Pager;

class TransactionTable : public QTableView {
    Q_OBJECT
public:
    TransactionTable(const ExplorerTexts::Table& table, std::function<void(const QString&)> openLink, QWidget* parent = nullptr);
    ~TransactionTable() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Where the link of `row` is drawn, in the viewport; empty when the row has none.
    QRect linkRect(int row) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    class Rows;
    class Header;
    class Cells;
    // The row whose link text is under `point` (viewport coordinates), -1 for none.
    int linkAt(const QPoint& point) const;
    void open(int row) const;
    void setPressed(int row);

    Rows* rows_;
    Cells* cells_;
    std::function<void(const QString&)> openLink_;
    std::vector<int> natural_; // each column's widest cell, as a grid of labels measures it
    int pressed_ = -1;
};

class TransactionList : public QWidget {
    Q_OBJECT
public:
    TransactionList(const ExplorerTexts::Table& table, std::function<void(int64_t)> onPage,
                    std::function<void(const QString&)> openLink, QWidget* parent = nullptr);
    // nullptr without rows.
    Pager* pager() const { return pager_; }
    TransactionTable* table() const { return table_; }

private:
    Pager* pager_ = nullptr;
    TransactionTable* table_ = nullptr;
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
