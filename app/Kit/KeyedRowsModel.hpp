#pragma once
// A list model of rows known by a stable key, each a loose record. setRows() takes the whole new
// list and tells views only what differs: rows whose key left are removed, new keys inserted,
// moved keys moved, and a kept key whose record changed gets one dataChanged of its own. An
// identical list emits nothing, so a periodic refresh costs the screen nothing. Main thread only.
#include <utility>
#include <vector>

#include <QAbstractListModel>
#include <QString>

#include "Encoding/Json.hpp"

namespace kovra {

class KeyedRowsModel : public QAbstractListModel {
public:
    struct Row {
        QString key;
        Json value;
    };
    enum Role { keyRole = Qt::UserRole + 1, firstCustomRole };

    using QAbstractListModel::QAbstractListModel;

    // A row of the new list whose value stays with the caller until setRows returns.
    struct RowRef {
        QString key;
        const Json* value;
    };

    // A key that repeats within the list is told apart by its occurrence ("k", "k#2", …).
    void setRows(std::vector<Row> rows);
    // The same, copying only the values of rows that are new or changed.
    void setRows(std::vector<RowRef> rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    // keyRole for every row; the screens' models add the texts their rows show.
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QString& key(int row) const { return rows_.at(static_cast<std::size_t>(row)).key; }
    const Json& value(int row) const { return rows_.at(static_cast<std::size_t>(row)).value; }
    // The row's index in the list, -1 without it.
    int rowOf(const QString& key) const;

protected:
    const Json* valueAt(const QModelIndex& index) const;
    // Gives rows that keep their keys new values, `changes` in ascending row order, and tells views
    // once per run of neighbouring rows: for a model that knows which of its rows changed.
    void changeValues(std::vector<std::pair<int, Json>> changes);

private:
    std::vector<Row> rows_;
};

} // namespace kovra
