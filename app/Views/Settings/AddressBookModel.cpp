/*
 * Holds the loaded contacts and derives from them the list the page shows. load() and setSearch()
 * both end in filter(), which rebuilds shown_ from contacts_, and then emit changed(). Rows,
 * opening and deleting all work by position in shown_. A deletion takes two steps: askDelete()
 * stores the contact in deleting_, and confirmDelete() or cancelDelete() clears it.
 */
#include "Views/Settings/AddressBookModel.hpp"

#include <QUrl>

#include "Base/UserSentence.hpp"
#include "Encoding/Graphemes.hpp"
#include "Views/Settings/SettingsHost.hpp"

namespace kovra {

namespace {

QString qtext(const std::string& text) { return QString::fromStdString(text); }

} // namespace

AddressBookModel::AddressBookModel(SettingsHost& host, QObject* parent) : QObject(parent), host_(host) {}

void AddressBookModel::load()
{
    auto stored = host_.contacts().read();
    contacts_ = std::move(stored.contacts);
    unreadable_ = stored.unreadable;
    loading_ = false;
    filter();
    emit changed();
}

void AddressBookModel::setSearch(const QString& search)
{
    if (search == search_) return;
    search_ = search;
    filter();
    emit changed();
}

// Must run after each change to contacts_ or search_, because the page's indexes are positions in
// shown_ and would otherwise point at outdated rows.
void AddressBookModel::filter() { shown_ = Contacts::filter(contacts_, search_.toStdString()); }

AddressBookModel::Row AddressBookModel::rowOf(const Contact& contact)
{
    // The name "ada" gives the initial "A".
    const std::string first = Graphemes::prefix(contact.name, 1);
    return {qtext(first).toUpper(), qtext(contact.name), qtext(Contacts::shortAddress(contact.address)),
            contact.chainType.empty() ? QStringLiteral("Unknown") : qtext(contact.chainType),
            QStringLiteral("Delete ") + qtext(contact.name)};
}

std::vector<AddressBookModel::Row> AddressBookModel::rows() const
{
    std::vector<Row> rows;
    for (const Contact& contact : shown_) rows.push_back(rowOf(contact));
    return rows;
}

std::optional<AddressBookModel::Empty> AddressBookModel::empty() const
{
    // The order matters: loading and unreadable are tested before the rows, so a list that could
    // not be read is not reported as having no contacts.
    if (loading_) return Empty{QStringLiteral("Loading contacts..."), std::nullopt};
    if (unreadable_)
        return Empty{QStringLiteral("Contacts Unavailable"),
                     QStringLiteral("Your saved contacts could not be read. They are kept as they are.")};
    if (!shown_.empty()) return std::nullopt;
    // The texts follow the search as typed: a search of spaces over no contacts is still a search.
    if (search_.isEmpty())
        return Empty{QStringLiteral("No contacts yet"), QStringLiteral("Add your first contact to save a wallet address.")};
    return Empty{QStringLiteral("No contacts found"), QStringLiteral("Try a different search term.")};
}

void AddressBookModel::back() { host_.back(); }

void AddressBookModel::add() { host_.go(QStringLiteral("/settings/address-book/edit")); }

void AddressBookModel::open(std::size_t index)
{
    if (index >= shown_.size()) return;
    // Percent-encoding keeps the id within one path segment: "a/b" becomes "a%2Fb". The result is
    // plain ASCII, so fromLatin1() loses nothing.
    const QByteArray id = QUrl::toPercentEncoding(qtext(shown_[index].id));
    host_.go(QStringLiteral("/settings/address-book/edit/") + QString::fromLatin1(id));
}

void AddressBookModel::askDelete(std::size_t index)
{
    if (index >= shown_.size()) return;
    // A copy, not an index, so a new search or a reload while the question is open cannot change
    // which contact is deleted.
    deleting_ = shown_[index];
    emit changed();
}

QString AddressBookModel::deleteMessage() const
{
    return QStringLiteral("Remove \"") + (deleting_ ? qtext(deleting_->name) : QString()) +
           QStringLiteral("\" from your address book?");
}

void AddressBookModel::cancelDelete()
{
    // With nothing pending there is no signal, so a repeated cancel does not redraw the page.
    if (!deleting_) return;
    deleting_.reset();
    emit changed();
}

void AddressBookModel::confirmDelete()
{
    if (!deleting_) return;
    const Contact gone = *deleting_;
    // Cleared before the removal, so both the success and the failure path emit changed() with no
    // question pending.
    deleting_.reset();
    if (const ContactStore contacts = host_.contacts(); contacts.available()) {
        try {
            contacts.remove(gone);
        } catch (const std::exception& error) {
            host_.raiseAlert(QStringLiteral("Delete Failed"),
                             qtext(userSentence(error, "The contact could not be deleted.")));
            // After a failure the list is read again, so the page shows what the store holds and
            // not an assumed result.
            load();
            return;
        }
    }
    // Updates the loaded list without another read, erasing the first entry equal to the deleted
    // one.
    auto kept = std::find(contacts_.begin(), contacts_.end(), gone);
    if (kept != contacts_.end()) contacts_.erase(kept);
    filter();
    emit changed();
}

} // namespace kovra
