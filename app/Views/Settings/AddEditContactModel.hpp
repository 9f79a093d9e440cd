#pragma once
// The contact editor ("/settings/address-book/edit" for a new contact, ".../edit/<id>" for a
// saved one): the name (kept to 50 characters), the address with its detected type, the paste
// button, and the save through the stored list's rules; every problem is an alert.
#include <optional>
#include <string>

#include <QObject>
#include <QString>

namespace kovra {

class SettingsHost;

class AddEditContactModel : public QObject {
    Q_OBJECT
public:
    AddEditContactModel(SettingsHost& host, std::optional<std::string> id, QObject* parent = nullptr);

    // Fills the fields of a saved contact; an id that is not stored leaves for the address book.
    void load();

    bool isEditing() const { return id_.has_value(); }
    QString title() const;
    const QString& name() const { return name_; }
    const QString& address() const { return address_; }
    // Keeps the first 50 characters.
    void setName(const QString& name);
    void setAddress(const QString& address);
    // The clipboard's text, trimmed; nothing for none, empty text or more than 256 characters.
    void paste(const std::optional<QString>& text);

    // "EVM Address", "Solana Address", or empty while no type is detected.
    QString detectedBadge() const;
    bool isSaving() const { return saving_; }
    QString saveTitle() const;
    bool canSave() const;
    void save();
    void back();

signals:
    void changed();

private:
    SettingsHost& host_;
    std::optional<std::string> id_;
    QString name_;
    QString address_;
    bool saving_ = false;
};

} // namespace kovra
