/*
 * Draws the networks page from its model and sends every click back to it. The model holds the
 * state: each changed signal runs render, which clears the rows and builds them again from the
 * model's two lists, so no row is updated in place. The constructor connects and renders before it
 * calls load, so the loading card is there before the lists are read. Removal goes the same way:
 * Delete asks the model, render presents the sheet while the model holds a row for removal, and
 * the sheet's buttons answer to the model.
 */
#include "Views/Settings/ManageNetworksView.hpp"

#include <QHBoxLayout>

#include "Kit/Badge.hpp"
#include "Kit/Button.hpp"
#include "Kit/ConfirmSheet.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Theme.hpp"
#include "Views/Settings/SettingsKit.hpp"

namespace kovra {
namespace {

// A fixed picture of one model row: it takes its values at construction and is replaced, not
// changed, when the model changes. Both badges can show at once, "Unencrypted" first.
class NetworkRow : public SettingsListRow {
public:
    // The callbacks are moved into connections that have this row as their context, so they go
    // when the row is destroyed. A row that is not deletable drops its remove callback unused.
    NetworkRow(const ManageNetworksModel::Row& row, std::function<void()> edit, std::function<void()> remove)
        : SettingsListRow(row.initial, row.name, makeLabel(row.detail, Theme::font(12), Theme::textSecondary()))
    {
        setObjectName(row.deletable ? QStringLiteral("custom-network") : QStringLiteral("built-in-network"));
        QHBoxLayout* line = this->line();
        if (row.unencrypted) {
            auto* badge = new Badge(QStringLiteral("Unencrypted"), Theme::red());
            badge->setObjectName(QStringLiteral("unencrypted"));
            badge->setToolTip(QStringLiteral("This network's address is plain http to another computer: its balances "
                                             "and transactions travel unencrypted. Edit it to use https."));
            line->addWidget(badge, 0, Qt::AlignVCenter);
        }
        if (row.customRPC) {
            auto* badge = new Badge(QStringLiteral("Custom RPC"), Theme::orange());
            badge->setObjectName(QStringLiteral("custom-rpc"));
            line->addWidget(badge, 0, Qt::AlignVCenter);
        }
        auto* editButton = new Button(QStringLiteral("Edit"), Button::Kind::small);
        editButton->setObjectName(QStringLiteral("edit"));
        editButton->setSymbol(QStringLiteral("pencil"));
        QObject::connect(editButton, &QAbstractButton::clicked, this, std::move(edit));
        line->addWidget(editButton, 0, Qt::AlignVCenter);
        if (row.deletable) {
            auto* trash = new Button(QStringLiteral("Delete"), Button::Kind::small);
            trash->setObjectName(QStringLiteral("delete"));
            trash->setSmallStyle(true, false);
            trash->setSymbol(QStringLiteral("trash"));
            QObject::connect(trash, &QAbstractButton::clicked, this, std::move(remove));
            line->addWidget(trash, 0, Qt::AlignVCenter);
        }
    }
};

QLabel* heading(const QString& text)
{
    return makeLabel(text, Theme::font(13, Theme::Weight::semibold), Theme::textSecondary());
}

} // namespace

ManageNetworksView::ManageNetworksView(ManageNetworksModel* model, bool snapshot, QWidget* parent)
    : QWidget(parent), model_(model)
{
    // From here the view is the model's QObject parent, so the model is deleted with the page.
    model_->setParent(this);
    auto* page = new SettingsPage(this, snapshot);
    auto* header = new QHBoxLayout;
    auto* title = new SettingsTitle(QStringLiteral("Manage Networks"),
                                    QStringLiteral("Add custom networks, edit RPC overrides, and manage explorer endpoints."),
                                    true);
    connect(title, &SettingsTitle::back, model_, &ManageNetworksModel::back);
    header->addWidget(title, 1, Qt::AlignTop);
    add_ = new Button(QStringLiteral("Add Network"), Button::Kind::small);
    add_->setObjectName(QStringLiteral("add"));
    add_->setSmallStyle(false, true);
    add_->setSymbol(QStringLiteral("plus"));
    connect(add_, &QAbstractButton::clicked, model_, &ManageNetworksModel::add);
    header->addWidget(add_, 0, Qt::AlignTop);
    page->content()->addLayout(header);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(Theme::ipx(16));
    page->content()->addLayout(rows_);

    // Passed as a builder because no network is chosen yet: the message depends on the row the
    // model holds when removal is asked for.
    removeSheet_ = new AppSheet(this, [this] { return buildRemoveConfirmation(*model_); }, QStringLiteral("remove-network"));
    connect(removeSheet_, &AppSheet::presentedChanged, this, [this](bool shown) {
        // The sheet can close without either of its buttons. The model must then let go of the
        // row, or the next render would present the sheet again; if it has already let go, there
        // is nothing to cancel.
        if (!shown && model_->isRemoving()) model_->cancelRemove();
    });
    connect(model_, &ManageNetworksModel::changed, this, &ManageNetworksView::render);
    render();
    model_->load();
}

// Needs only the model, no view. The buttons act on the model rather than on the sheet, which
// closes once a render finds that nothing is being removed.
QWidget* ManageNetworksView::buildRemoveConfirmation(ManageNetworksModel& model)
{
    auto* sheet = new ConfirmSheet({QStringLiteral("Remove Network"), model.removeMessage(), QStringLiteral("Remove"), QString()});
    QObject::connect(sheet, &ConfirmSheet::cancelled, &model, &ManageNetworksModel::cancelRemove);
    QObject::connect(sheet, &ConfirmSheet::confirmed, &model, &ManageNetworksModel::confirmRemove);
    return sheet;
}

void ManageNetworksView::render()
{
    // Stands ahead of the loading return, so the sheet follows the model even while the lists are
    // being read.
    removeSheet_->setPresented(model_->isRemoving());
    clearLayout(rows_);
    if (model_->isLoading()) {
        rows_->addWidget(new EmptyCard(std::nullopt, QStringLiteral("Loading networks..."), std::nullopt));
        return;
    }
    const auto& custom = model_->customRows();
    if (!custom.empty()) rows_->addWidget(heading(QStringLiteral("Custom Networks")));
    for (std::size_t i = 0; i < custom.size(); ++i) {
        // The id is copied because the row is a reference into the model's list, which a later
        // load may replace. Delete captures the position instead, so the third custom row calls
        // askRemove(2); that holds only while the list is as it was at this render, so a change to
        // it has to be followed by changed.
        const QString id = custom[i].id;
        rows_->addWidget(new NetworkRow(custom[i], [this, id] { model_->edit(id); }, [this, i] { model_->askRemove(i); }));
    }
    rows_->addWidget(heading(QStringLiteral("Built-In Networks")));
    for (const auto& row : model_->builtInRows()) {
        const QString id = row.id;
        rows_->addWidget(new NetworkRow(row, [this, id] { model_->edit(id); }, [] {}));
    }
}

} // namespace kovra
