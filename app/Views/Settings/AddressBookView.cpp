/*
 * Shows the address book as a search field over a column of contact rows, with a sheet that asks
 * before a deletion. The model's changed() signal runs render(), which throws the rows away and
 * builds them again from the model, so no row keeps state between changes. A row reports clicks by
 * its position, and the model looks that position up in its filtered list. The sheet follows the
 * model's pending deletion: a click on the trash button sets it, and confirming, cancelling or
 * closing the sheet clears it.
 */
#include "Views/Settings/AddressBookView.hpp"

#include <QHBoxLayout>
#include <QMouseEvent>

#include "Kit/Badge.hpp"
#include "Kit/Button.hpp"
#include "Kit/ConfirmSheet.hpp"
#include "Kit/Fields.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Theme.hpp"
#include "Views/Settings/SettingsKit.hpp"

namespace kovra {
namespace {

// One contact: pressing anywhere but the trash button opens the editor.
class ContactRow : public SettingsListRow {
public:
    // Both callbacks come from the page, so the row knows nothing of the model; open is kept for
    // the mouse handler, while remove goes straight into the trash button's connection.
    ContactRow(const AddressBookModel::Row& row, std::function<void()> open, std::function<void()> remove)
        : SettingsListRow(row.initial, row.name, makeLabel(row.address, Theme::addressFont(12), Theme::textSecondary()))
        , open_(std::move(open))
    {
        setObjectName(QStringLiteral("contact"));
        setCursor(Qt::PointingHandCursor);
        QHBoxLayout* line = this->line();
        line->addWidget(new Badge(row.chainType, Theme::textSecondary()), 0, Qt::AlignVCenter);
        auto* trash = new Button(QString(), Button::Kind::small);
        trash->setObjectName(QStringLiteral("delete"));
        trash->setSmallStyle(true, false);
        trash->setSymbol(QStringLiteral("trash"));
        trash->setAccessibleName(row.deleteLabel);
        // A child widget inherits its parent's cursor, so without this the row's pointing hand
        // would show over the button too.
        trash->setCursor(Qt::ArrowCursor);
        QObject::connect(trash, &QAbstractButton::clicked, this, std::move(remove));
        line->addWidget(trash, 0, Qt::AlignVCenter);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The position is checked at release, so pressing on the row, dragging off it and letting
        // go there opens nothing. The trash button handles its own left clicks, which therefore do
        // not open the editor as well.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open_();
    }

private:
    std::function<void()> open_;
};

} // namespace

AddressBookView::AddressBookView(AddressBookModel* model, bool snapshot, QWidget* parent)
    : QWidget(parent), model_(model)
{
    model_->setParent(this);
    auto* page = new SettingsPage(this, snapshot);
    auto* header = new QHBoxLayout;
    auto* title = new SettingsTitle(QStringLiteral("Address Book"),
                                    QStringLiteral("Search, add, edit, and delete saved wallet contacts."), true);
    connect(title, &SettingsTitle::back, model_, &AddressBookModel::back);
    header->addWidget(title, 1, Qt::AlignTop);
    add_ = new Button(QStringLiteral("Add Contact"), Button::Kind::small);
    add_->setObjectName(QStringLiteral("add"));
    add_->setSmallStyle(false, true);
    add_->setSymbol(QStringLiteral("plus"));
    connect(add_, &QAbstractButton::clicked, model_, &AddressBookModel::add);
    header->addWidget(add_, 0, Qt::AlignTop);
    page->content()->addLayout(header);
    search_ = new SearchField(QStringLiteral("Search by name or address"));
    connect(search_, &InputField::textChanged, model_, &AddressBookModel::setSearch);
    page->content()->addWidget(search_);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(Theme::ipx(16));
    page->content()->addLayout(rows_);

    deleteSheet_ = new AppSheet(this, [this] { return buildDeleteConfirmation(*model_); }, QStringLiteral("delete-contact"));
    // Covers a sheet closed without either of its buttons. After a confirm or cancel the model has
    // already cleared deleting(), so the check keeps this from cancelling a second time.
    connect(deleteSheet_, &AppSheet::presentedChanged, this, [this](bool shown) {
        if (!shown && model_->deleting()) model_->cancelDelete();
    });
    connect(model_, &AddressBookModel::changed, this, &AddressBookView::render);
    // The connection above must already exist, since load() announces its result through
    // changed().
    model_->load();
    render();
}

// Uses only the model passed in. The message is composed when the sheet is built, so a contact
// must be pending by then or the quoted name is empty.
QWidget* AddressBookView::buildDeleteConfirmation(AddressBookModel& model)
{
    auto* sheet = new ConfirmSheet({QStringLiteral("Delete Contact"), model.deleteMessage(), QStringLiteral("Delete"),
                                    QStringLiteral("trash")});
    QObject::connect(sheet, &ConfirmSheet::cancelled, &model, &AddressBookModel::cancelDelete);
    QObject::connect(sheet, &ConfirmSheet::confirmed, &model, &AddressBookModel::confirmDelete);
    return sheet;
}

void AddressBookView::render()
{
    // Opening and closing both go through here, so the sheet is not presented directly by a row.
    deleteSheet_->setPresented(model_->deleting().has_value());
    clearLayout(rows_);
    if (auto empty = model_->empty()) {
        rows_->addWidget(new EmptyCard(std::nullopt, empty->title, empty->message));
        return;
    }
    const auto rows = model_->rows();
    // Capturing the position is enough because the rows are rebuilt on each changed(), which keeps
    // i in step with the model's shown list. With the search matching two contacts, the captured
    // positions are 0 and 1, wherever those contacts stand in the full list.
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows_->addWidget(new ContactRow(rows[i], [this, i] { model_->open(i); }, [this, i] { model_->askDelete(i); }));
}

} // namespace kovra
