#pragma once
// The networks list ("/settings/networks"): the user's custom networks and the built-in ones (a
// "Custom RPC" badge on those with a stored override, an "Unencrypted" one on any whose stored
// address is plain http to another host), the way to the editor, and the removal of a custom
// network after a confirmation. It never switches the active network.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "Encoding/Json.hpp"

namespace kovra {

class SettingsHost;

class ManageNetworksModel : public QObject {
    Q_OBJECT
public:
    struct Row {
        QString initial; // the symbol's first character
        QString name;
        QString detail; // symbol · Chain ID id
        QString id;
        bool customRPC = false;
        bool unencrypted = false; // NetworkRecords::sendsInClear
        bool deletable = false;
    };

    explicit ManageNetworksModel(SettingsHost& host, QObject* parent = nullptr);

    // Reads the lists from storage (each time the page is shown).
    void load();
    bool isLoading() const { return loading_; }
    const std::vector<Row>& customRows() const { return custom_; }
    const std::vector<Row>& builtInRows() const { return builtIn_; }

    void back();
    void add();
    void edit(const QString& id);

    // The confirmation: asked for a custom row, then confirmed or cancelled.
    void askRemove(std::size_t customIndex);
    bool isRemoving() const { return removing_.has_value(); }
    QString removeMessage() const;
    void confirmRemove();
    void cancelRemove();

signals:
    void changed();

private:
    void go(const QString& path);

    SettingsHost& host_;
    std::vector<Row> custom_;
    std::vector<Row> builtIn_;
    bool loading_ = true;
    std::optional<Row> removing_;
};

} // namespace kovra
