/*
 * Brings the held rows to match a new list through the smallest steps a view can follow, keeping
 * selection and scroll tied to keys. Rows whose key left go first; one pass over the new list then
 * inserts, moves and updates. During that pass the rows before the current position already equal
 * the new list, which is what makes the later indices valid. Each structural change sits between
 * its begin and end call, as Qt's views require.
 */
#include "Kit/KeyedRowsModel.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace kovra {
namespace {

struct KeyHash {
    std::size_t operator()(const QString& key) const noexcept { return qHash(key); }
};

void makeKeysUnique(std::vector<KeyedRowsModel::RowRef>& rows)
{
    std::unordered_map<QString, int, KeyHash> seen;
    seen.reserve(rows.size());
    for (auto& row : rows) {
        // Counted under the key as given, before the suffix is added: k, k, k becomes k, k#2, k#3.
        // The suffix follows list order, so when the first k leaves, the next one takes over its
        // key.
        const int count = ++seen[row.key];
        if (count > 1) row.key += QStringLiteral("#") + QString::number(count);
    }
}

} // namespace

void KeyedRowsModel::setRows(std::vector<Row> rows)
{
    std::vector<RowRef> refs;
    refs.reserve(rows.size());
    // The references point into the parameter, which lives until this call returns; only the keys
    // are moved out.
    for (Row& row : rows) refs.push_back({std::move(row.key), &row.value});
    setRows(std::move(refs));
}

void KeyedRowsModel::setRows(std::vector<RowRef> rows)
{
    // Values are copied only into rows that are new or changed: a refresh of a long list that
    // changes one row copies one value.
    makeKeysUnique(rows);
    std::unordered_set<QString, KeyHash> wanted;
    wanted.reserve(rows.size());
    for (const auto& row : rows) wanted.insert(row.key);

    // Rows whose key left, a contiguous run at a time, from the end so earlier indices hold.
    for (int end = static_cast<int>(rows_.size()); end > 0;) {
        if (wanted.contains(rows_[static_cast<std::size_t>(end - 1)].key)) {
            --end;
            continue;
        }
        int first = end - 1;
        while (first > 0 && !wanted.contains(rows_[static_cast<std::size_t>(first - 1)].key)) --first;
        // Qt takes the last row inclusively, while erase takes one past it. Going from A B C D to
        // A D removes rows 1 to 2 with one signal.
        beginRemoveRows({}, first, end - 1);
        rows_.erase(rows_.begin() + first, rows_.begin() + end);
        endRemoveRows();
        end = first;
    }

    std::unordered_set<QString, KeyHash> present;
    present.reserve(rows_.size());
    for (const auto& row : rows_) present.insert(row.key);

    for (std::size_t i = 0; i < rows.size(); ++i) {
        RowRef& next = rows[i];
        const int at = static_cast<int>(i);
        if (!present.contains(next.key)) {
            // A run of new keys goes in at once.
            std::size_t end = i + 1;
            while (end < rows.size() && !present.contains(rows[end].key)) ++end;
            std::vector<Row> made;
            made.reserve(end - i);
            for (std::size_t k = i; k < end; ++k) made.push_back({std::move(rows[k].key), *rows[k].value});
            beginInsertRows({}, at, static_cast<int>(end) - 1);
            rows_.insert(rows_.begin() + at, std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
            endInsertRows();
            // The loop's own increment then lands on the first row after the run.
            i = end - 1;
            continue;
        }
        // The key is present and not among the settled rows before i, so it must lie further down
        // and the search finds it. Moves therefore only go upwards: A B C to C A B takes one move,
        // but to B C A takes two.
        if (rows_[i].key != next.key) {
            const auto found = std::find_if(rows_.begin() + at + 1, rows_.end(), [&](const Row& row) { return row.key == next.key; });
            const int from = static_cast<int>(found - rows_.begin());
            beginMoveRows({}, from, from, {}, at);
            Row moved = std::move(*found);
            rows_.erase(found);
            rows_.insert(rows_.begin() + at, std::move(moved));
            endMoveRows();
        }
        // Compared after the move, so a row that both moved and changed reports both.
        if (!(rows_[i].value == *next.value)) {
            rows_[i].value = *next.value;
            const QModelIndex changed = index(at);
            emit dataChanged(changed, changed);
        }
    }
}

int KeyedRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant KeyedRowsModel::data(const QModelIndex& index, int role) const
{
    if (role == keyRole && valueAt(index)) return rows_[static_cast<std::size_t>(index.row())].key;
    return {};
}

QHash<int, QByteArray> KeyedRowsModel::roleNames() const
{
    auto names = QAbstractListModel::roleNames();
    names.insert(keyRole, "key");
    return names;
}

int KeyedRowsModel::rowOf(const QString& key) const
{
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].key == key) return static_cast<int>(i);
    return -1;
}

void KeyedRowsModel::changeValues(std::vector<std::pair<int, Json>> changes)
{
    // All values are written before the first signal, so a view that reads other rows in response
    // sees the new state. A row out of range throws from at().
    for (auto& [row, value] : changes) rows_.at(static_cast<std::size_t>(row)).value = std::move(value);
    for (std::size_t i = 0; i < changes.size();) {
        std::size_t end = i + 1;
        while (end < changes.size() && changes[end].first == changes[end - 1].first + 1) ++end;
        // Changes to rows 3, 4 and 7 give two signals, 3 to 4 and 7 alone.
        emit dataChanged(index(changes[i].first), index(changes[end - 1].first));
        i = end;
    }
}

const Json* KeyedRowsModel::valueAt(const QModelIndex& index) const
{
    // An index from another model, such as a proxy over this one, gives null rather than the wrong
    // row.
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.row() >= static_cast<int>(rows_.size())) return nullptr;
    return &rows_[static_cast<std::size_t>(index.row())].value;
}

} // namespace kovra
