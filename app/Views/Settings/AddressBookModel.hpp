#pragma once
// The address book ("/settings/address-book"): the saved contacts in stored order, the search
// over them, and the deletion after a confirmation. A stored list that cannot be read shows as
// such and is never written over.
#include <optional>
#include <vector>

#include <QObject>
#include <QString>

#include "Accounts/Contacts.hpp"

namespace kovra {

class SettingsHost;

class AddressBookModel : public QObject {
    Q_OBJECT
public:
    struct Row {
        QString initial; // the name's first character, upper-cased
        QString name;
        QString address; // shortened past 18 characters
        QString chainType; // "Unknown" when none is stored
        QString deleteLabel; // "Delete " and the name
    };

    explicit AddressBookModel(SettingsHost& host, QObject* parent = nullptr);

    // Reads the stored list (each time the page is shown).
    void load();
    bool isLoading() const { return loading_; }
    bool isUnreadable() const { return unreadable_; }
    const QString& search() const { return search_; }
    void setSearch(const QString& search);

    // The contacts the search selects, in stored order.
    const std::vector<Contact>& shown() const { return shown_; }
    std::vector<Row> rows() const;
    // Exactly one of these holds while no row is shown.
    struct Empty {
        QString title;
        std::optional<QString> message;
    };
    std::optional<Empty> empty() const;

    void back();
    void add();
    void open(std::size_t index);

    // The confirmation: asked for the row's contact, then confirmed or cancelled.
    void askDelete(std::size_t index);
    const std::optional<Contact>& deleting() const { return deleting_; }
    QString deleteMessage() const;
    void confirmDelete();
    void cancelDelete();

    static Row rowOf(const Contact& contact);

signals:
    void changed();

private:
    void filter();

    SettingsHost& host_;
    std::vector<Contact> contacts_;
    std::vector<Contact> shown_;
    bool loading_ = true;
    bool unreadable_ = false;
    QString search_;
    std::optional<Contact> deleting_;
};

} // namespace kovra
