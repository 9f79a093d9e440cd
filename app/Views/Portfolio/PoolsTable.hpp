#pragma once
// The positions tab: one row per pool group (pair, network and exchange) with its deployed
// capital, share bar, APR and fees; a click on a group row unfolds its positions. An unfolded
// group stays unfolded across snapshots (it is known by its id) until the table is reset. Without
// positions, the empty state with "Add Position". A snapshot with new figures updates the rows'
// texts in place. Also the row layout and the three small views
// the rows are made of.
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include "Kit/KeyedRowsModel.hpp"
#include "Vantri/VantriPortfolioFigures.hpp"
#include "Vantri/VantriPortfolioGroups.hpp"

class QVBoxLayout;

namespace kovra {

class ModelRowStack;
class PoolRow;
class PortalHost;

// One row of five cells (pool, source, deployed, APR, fees), 20 points apart, whose widths share
// what is left in the weights 2.2, 1.8, 1.4, 0.9 and 1.0; the first two leading, the rest
// trailing, all vertically centred.
class PoolsGrid : public QWidget {
    Q_OBJECT
public:
    PoolsGrid(QWidget* a, QWidget* b, QWidget* c, QWidget* d, QWidget* e, QWidget* parent = nullptr);
    QWidget* cell(int index) const { return cells_[index]; }
    // Places the cells again after a cell's text changed.
    void arrange();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* cells_[5];
};

// A thin bar of the share of the whole: an 80-point track and its fill.
class PortalShareBar : public QWidget {
    Q_OBJECT
public:
    PortalShareBar(const QColor& colour, double share, QWidget* parent = nullptr);
    void setShare(const QColor& colour, double share);
    double fillWidth() const; // in points
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor colour_;
    double share_;
};

// Two overlapping letter dots of a pair's tokens.
class PortalPoolIcon : public QWidget {
    Q_OBJECT
public:
    explicit PortalPoolIcon(const QString& pair, QWidget* parent = nullptr);
    QString first() const { return first_; }
    QString second() const { return second_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString first_;
    QString second_;
};

// The network and the exchange of a pool, with their letter badges, in a capsule.
class PortalSourceChip : public QWidget {
    Q_OBJECT
public:
    PortalSourceChip(const std::string& dex, const std::string& network, QWidget* parent = nullptr);
    QString text() const; // "network · exchange"
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QSize measure() const;

    VantriPortfolio::Meta net_;
    VantriPortfolio::Meta dex_;
    QSize hint_; // its texts never change: measured once
};

// The table's rows: each group, and under an unfolded group its positions, keyed by the group's id
// and the position's row id, so an identical snapshot changes no row.
class PoolsRowsModel : public KeyedRowsModel {
public:
    enum Role { isGroupRole = KeyedRowsModel::firstCustomRole };

    using KeyedRowsModel::KeyedRowsModel;

    // `total` is what the share bars divide by.
    void setGroups(const std::vector<VantriPortfolio::Group>& groups, const std::set<std::string>& expanded, double total);
    bool isGroup(int row) const;
    // Qt::DisplayRole and Qt::AccessibleTextRole: the pair.
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    // A group as its records were last made, with those records.
    struct Made {
        VantriPortfolio::Group group;
        bool open = false;
        bool last = false;
        double total = 0;
        Json row;
        std::vector<Json> children;
    };
    static Made make(const VantriPortfolio::Group& group, bool open, bool last, double total);
    // Whether `made`'s records still show the group.
    static bool keeps(const Made& made, const VantriPortfolio::Group& group, bool open, bool last, double total);

    std::vector<Made> made_; // in the rows' order
};

class PoolsTable : public QWidget {
    Q_OBJECT
public:
    explicit PoolsTable(PortalHost& host, QWidget* parent = nullptr);

    void setPositions(const std::vector<VantriPortfolio::Position>& positions);
    // Every group folded again (a new table).
    void resetExpanded();
    void toggle(const std::string& groupId);

    const std::set<std::string>& expanded() const { return expanded_; }
    const std::vector<VantriPortfolio::Group>& groups() const { return groups_; }
    bool showsEmptyState() const;
    // The row of a group, and the child rows now shown.
    QAbstractButton* groupRow(const std::string& groupId) const;
    int childRows() const;
    QAbstractButton* addPositionButton() const { return addPosition_; }
    const PoolsRowsModel& rows() const { return *rowsModel_; }

private:
    void rebuild();
    QWidget* makeRow(int index, QWidget* parent);
    // Shows the row's new figures in `row`; false when its shape differs and it is made again.
    bool updateRow(PoolRow& row, int index);
    QAbstractButton* makeGroupRow(const VantriPortfolio::Group& group, bool open, double total, PoolRow& row);
    QAbstractButton* makeChildRow(const VantriPortfolio::Group& group, std::size_t index, double total, PoolRow& row);

    PortalHost& host_;
    std::vector<VantriPortfolio::Position> positions_;
    std::vector<VantriPortfolio::Group> groups_;
    std::unordered_map<std::string, std::size_t> groupIndex_;
    double total_ = 0; // what the share bars divide by
    std::set<std::string> expanded_;
    QWidget* empty_;
    QAbstractButton* addPosition_;
    QWidget* table_;
    PoolsRowsModel* rowsModel_;
    ModelRowStack* rowStack_;
};

} // namespace kovra
