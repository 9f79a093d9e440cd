/*
 * Holds the contact form's name and address, for a new contact or, when an id was given, for a
 * stored one. load() fills the fields from the store, the setters and paste() change them, and
 * save() hands them back with the id and the time. Leaving the form and showing a problem both go
 * through the host. changed() tells the view to read the fields again.
 */
#include "Views/Settings/AddEditContactModel.hpp"

#include "Accounts/Contacts.hpp"
#include "Encoding/Graphemes.hpp"
#include "Views/Settings/SettingsHost.hpp"

namespace kovra {

namespace {

// Empty text counts as blank too, but a line break does not.
bool blank(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); });
}

QString trimmed(const QString& text)
{
    const std::string utf8 = text.toStdString();
    return QString::fromStdString(std::string(Graphemes::trimWhitespace(utf8)));
}

} // namespace

AddEditContactModel::AddEditContactModel(SettingsHost& host, std::optional<std::string> id, QObject* parent)
    : QObject(parent), host_(host), id_(std::move(id))
{
}

void AddEditContactModel::load()
{
    // Without an id this is a new contact, and the fields stay empty.
    if (!id_) return;
    auto stored = host_.contacts().read();
    for (const Contact& contact : stored.contacts)
        if (contact.id == *id_) {
            name_ = QString::fromStdString(contact.name);
            address_ = QString::fromStdString(contact.address);
            emit changed();
            return;
        }
    // Reached when no stored contact has the id, for example after it was deleted; there is
    // nothing to edit.
    host_.go(QStringLiteral("/settings/address-book"), true);
}

QString AddEditContactModel::title() const
{
    return id_ ? QStringLiteral("Edit Contact") : QStringLiteral("Add Contact");
}

void AddEditContactModel::setName(const QString& name)
{
    const QString kept = QString::fromStdString(Graphemes::prefix(name.toStdString(), Contacts::maxNameLength));
    // Always announced: a field holding more than it may keep is set back.
    name_ = kept;
    emit changed();
}

void AddEditContactModel::setAddress(const QString& address)
{
    // Unchanged text is not announced, so a view writing the model's text back to its field causes
    // no further signal.
    if (address == address_) return;
    address_ = address;
    emit changed();
}

void AddEditContactModel::paste(const std::optional<QString>& text)
{
    // Text that is too long is ignored as a whole, not cut, and the address stays as it was.
    if (!text || text->isEmpty() || text->size() > static_cast<qsizetype>(Contacts::maxPasteLength)) return;
    address_ = trimmed(*text);
    emit changed();
}

QString AddEditContactModel::detectedBadge() const
{
    // Trimmed for the check only, so spaces typed around an address do not hide its badge and the
    // field keeps them.
    const std::string address = trimmed(address_).toStdString();
    if (address.empty()) return {};
    auto type = Contacts::chainType(address);
    if (!type) return {};
    return *type == "EVM" ? QStringLiteral("EVM Address") : QStringLiteral("Solana Address");
}

QString AddEditContactModel::saveTitle() const
{
    if (saving_) return QStringLiteral("Saving...");
    return id_ ? QStringLiteral("Update Contact") : QStringLiteral("Save Contact");
}

bool AddEditContactModel::canSave() const { return !blank(name_) && !blank(address_) && !saving_; }

void AddEditContactModel::save()
{
    // Stops a second save that arrives while the store is still working on the first.
    if (saving_) return;
    saving_ = true;
    auto problem = host_.contacts().save(id_, name_.toStdString(), address_.toStdString(), host_.nowMs());
    // Cleared before the outcome is handled, so after a problem the button is available again and
    // the typed text is still there to correct.
    saving_ = false;
    if (problem) {
        host_.raiseAlert(QString::fromStdString(problem->title), QString::fromStdString(problem->message));
        emit changed();
        return;
    }
    host_.go(QStringLiteral("/settings/address-book"));
}

void AddEditContactModel::back() { host_.go(QStringLiteral("/settings/address-book")); }

} // namespace kovra
