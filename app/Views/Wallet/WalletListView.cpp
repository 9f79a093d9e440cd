/*
 * Builds the account list page once and then keeps it in step with its model. The constructor lays
 * out the widgets and connects them, so that what the user does goes to the model, and each
 * changed() from the model runs render(), which reads the state back. render() refreshes the rows,
 * swaps the loading, error or empty card, and opens or closes the rename and delete sheets by
 * asking whether the model holds an account for them. The add-wallet sheet stands apart: the view
 * presents it itself, without asking the model.
 */
#include "Views/Wallet/WalletListView.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/ConfirmSheet.hpp"
#include "Kit/CopyMenu.hpp"
#include "Kit/Fields.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/ModelRowStack.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/SidebarView.hpp"
#include "Kit/Theme.hpp"
#include "Views/Wallet/AccountListModel.hpp"
#include "Views/Wallet/AccountRow.hpp"
#include "Views/Wallet/WalletListModel.hpp"

namespace kovra {
namespace {

// A modal's body: padding 28 and a column of 16, at most 420 wide.
QWidget* sheetBody(QVBoxLayout*& stack)
{
    // The body has no parent yet and goes back to the caller as the sheet's content. The layout
    // comes back through the reference, so each builder can add its own widgets to it.
    auto* body = new QWidget;
    body->setFixedWidth(Theme::ipx(420));
    stack = new QVBoxLayout(body);
    const int p = Theme::ipx(28);
    stack->setContentsMargins(p, p, p, p);
    stack->setSpacing(Theme::ipx(16));
    return body;
}

} // namespace

WalletListView::WalletListView(WalletListModel* model, FrameModel& frame, QWidget* parent)
    : QWidget(parent), model_(model), frame_(frame)
{
    // As a QObject child the model is deleted with the page, so it must not be owned elsewhere as
    // well.
    model_->setParent(this);
    model_->copyText = &CopyMenu::copyText;

    auto* page = ContentPage::fill(this, 760);
    QVBoxLayout* content = page->content();
    QWidget* column = page->column();

    auto* header = new QHBoxLayout;
    auto* title = new PageTitle(std::nullopt, QStringLiteral("Wallets"), column);
    title->addBackButton();
    header->addWidget(title, 1);
    addWallet_ = new Button(QStringLiteral("Add Wallet"), Button::Kind::small, column);
    addWallet_->setSymbol(QStringLiteral("plus"));
    addWallet_->setSmallStyle(false, true);
    header->addWidget(addWallet_, 0, Qt::AlignVCenter);
    content->addLayout(header);

    auto* tools = new QHBoxLayout;
    tools->setSpacing(Theme::ipx(10));
    search_ = new SearchField(QStringLiteral("Search account by name or public key"), column);
    tools->addWidget(search_, 1);
    showHidden_ = new Button(QStringLiteral("Show Hidden"), Button::Kind::small, column);
    tools->addWidget(showHidden_, 0, Qt::AlignVCenter);
    content->addLayout(tools);

    // The loading, error or empty card, and the accounts: one card each, remade only when it changed.
    auto* list = new QVBoxLayout;
    list->setSpacing(Theme::ipx(10));
    state_ = new QVBoxLayout;
    state_->setSpacing(Theme::ipx(10));
    list->addLayout(state_);
    accountRows_ = new AccountListModel(this);
    // The stack is built over accountRows_, which therefore has to exist first. Its factory turns
    // an index into a plain row number for makeRow(), which reads the same list model.
    accountStack_ = new ModelRowStack(
        *accountRows_, [this](const QModelIndex& index, QWidget* owner) { return makeRow(index.row(), owner); }, 10, column);
    list->addWidget(accountStack_);
    content->addLayout(list);
    content->addStretch(1);

    // The builder dereferences addWalletSheet_, which is assigned only once the AppSheet
    // constructor has returned. It must therefore run later, when the dialog is wanted, and not
    // during construction.
    addWalletSheet_ = new AppSheet(this, [this]() -> QWidget* { return new AddWalletDialog(frame_, *addWalletSheet_); });
    renameSheet_ = new AppSheet(this, [this] { return buildRenameSheet(); }, QStringLiteral("rename-account"));
    deleteSheet_ = new AppSheet(this, [this] { return buildDeleteConfirmation(); }, QStringLiteral("delete-account"));
    // Closed by a backdrop click or Escape: the model lets go of the account.
    connect(renameSheet_, &AppSheet::presentedChanged, this, [this](bool shown) {
        // When the model ends the rename itself, renaming() is already empty by the time render()
        // closes the sheet, and the test keeps that close from being reported back as a cancel.
        // The delete sheet below works the same way.
        if (!shown && model_->renaming()) model_->cancelRename();
    });
    connect(deleteSheet_, &AppSheet::presentedChanged, this, [this](bool shown) {
        if (!shown && model_->deleting()) model_->cancelDelete();
    });

    connect(title, &PageTitle::back, model_, &WalletListModel::back);
    connect(addWallet_, &QAbstractButton::clicked, this, [this] { addWalletSheet_->setPresented(true); });
    connect(showHidden_, &QAbstractButton::clicked, model_, &WalletListModel::toggleShowHidden);
    connect(search_, &InputField::textChanged, model_, &WalletListModel::setSearch);
    connect(model_, &WalletListModel::changed, this, &WalletListView::render);
    // Shows the state the model already has, without waiting for its first signal. It comes last
    // because render() touches the buttons, the rows and both sheets.
    render();
}

QList<AccountRow*> WalletListView::rows() const
{
    QList<AccountRow*> shown;
    for (int i = 0; i < accountStack_->count(); ++i)
        if (auto* row = qobject_cast<AccountRow*>(accountStack_->rowWidget(i))) shown.append(row);
    return shown;
}

void WalletListView::render()
{
    const bool hidden = model_->showsHidden();
    showHidden_->setText(hidden ? QStringLiteral("Hide Hidden") : QStringLiteral("Show Hidden"));
    showHidden_->setSymbol(hidden ? QStringLiteral("eye.slash") : QStringLiteral("eye"));
    // The two captions differ in length, so the layout is told to ask for the button's size again.
    showHidden_->updateGeometry();
    renderList();
    // The model decides whether a sheet is open: an account held for renaming or deleting presents
    // it, and none closes it.
    renameSheet_->setPresented(model_->renaming().has_value());
    deleteSheet_->setPresented(model_->deleting().has_value());
    // Comes after the sheets are updated, so that a rename sheet opened just above is covered too.
    // save_ is null while no rename sheet has a Save button, and it clears itself when that button
    // is destroyed.
    if (save_) save_->setEnabled(model_->canSave() && !model_->isBusy());
}

void WalletListView::renderList()
{
    // The rows are updated first, because both the visibility of the stack and the "empty" case
    // below depend on the new row count.
    accountRows_->setAccounts(*model_);
    accountStack_->setVisible(accountRows_->rowCount() > 0);
    // A key for the card now due. The error text is part of it, so a second failure with another
    // message replaces the card, while the same message leaves it alone. With accounts present, no
    // load and no error the key stays empty, which clears the card: going from "loading" to three
    // accounts removes it and adds nothing.
    QString state;
    if (model_->isLoading()) state = QStringLiteral("loading");
    else if (!model_->loadError().isEmpty()) state = QStringLiteral("error\n") + model_->loadError();
    else if (accountRows_->rowCount() == 0) state = QStringLiteral("empty");
    if (state == shownState_) return;
    shownState_ = state;
    // The retry button may be the sender of the click being handled.
    clearLayout(state_);
    // The column is a local of the constructor, so it is reached here as the parent the search
    // field was created with.
    QWidget* column = search_->parentWidget();
    if (model_->isLoading()) {
        state_->addWidget(new EmptyCard(std::nullopt, QStringLiteral("Loading accounts..."), std::nullopt, column));
    } else if (!model_->loadError().isEmpty()) {
        state_->addWidget(new EmptyCard(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Accounts could not be read"),
                                        model_->loadError(), column));
        auto* retry = new Button(QStringLiteral("Try Again"), Button::Kind::small, column);
        retry->setObjectName(QStringLiteral("retryLoad"));
        connect(retry, &QAbstractButton::clicked, model_, &WalletListModel::load);
        state_->addWidget(retry, 0, Qt::AlignHCenter);
    } else if (accountRows_->rowCount() == 0) {
        state_->addWidget(new EmptyCard(std::nullopt, QStringLiteral("No accounts found"),
                                        QStringLiteral("Adjust your search or add a new wallet."), column));
    }
}

QWidget* WalletListView::makeRow(int index, QWidget* parent)
{
    // The handlers below each capture a copy of the account and not its index, so a click still
    // concerns the right account after rows were added, removed or moved.
    const AccountInfo account = accountRows_->account(index);
    // The marks are read once, when the row is made.
    const AccountRow::Marks marks{accountRows_->isActive(index), accountRows_->isHidden(index), accountRows_->deleteRefusal(index)};
    auto* row = new AccountRow(account, marks, parent);
    connect(row, &AccountRow::selectRequested, model_, [model = model_, account] { model->select(account); });
    connect(row, &AccountRow::editRequested, model_, [model = model_, account] { model->startRename(account); });
    connect(row, &AccountRow::copyRequested, model_, [model = model_, account] { model->copy(QString::fromStdString(account.publicKey)); });
    connect(row, &AccountRow::hideRequested, model_, [model = model_, account] { model->toggleHidden(account); });
    connect(row, &AccountRow::deleteRequested, model_, [model = model_, account] { model->startDelete(account); });
    return row;
}

QWidget* WalletListView::buildRenameSheet()
{
    QVBoxLayout* stack = nullptr;
    QWidget* body = sheetBody(stack);
    stack->addWidget(makeLabel(QStringLiteral("Edit Account Name"), Theme::font(20, Theme::Weight::bold), Theme::textPrimary(), body));
    auto* field = new InputField(QStringLiteral("Enter account name"), false, body);
    field->setObjectName(QStringLiteral("renameField"));
    // Filled before textChanged is connected, so the starting name does not come back to the model
    // as an edit.
    field->setText(model_->renameValue());
    stack->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(Theme::ipx(10));
    auto* cancel = new Button(QStringLiteral("Cancel"), Button::Kind::secondary, body);
    auto* save = new Button(QStringLiteral("Save"), Button::Kind::primary, body);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    stack->addLayout(buttons);
    // Remembered so that render() can switch the button on and off while the user types.
    save_ = save;
    save->setEnabled(model_->canSave() && !model_->isBusy());
    connect(field, &InputField::textChanged, model_, &WalletListModel::setRenameValue);
    // Submitting from the field does not go through the Save button and its enabled state, so
    // canSave() is asked here.
    connect(field, &InputField::submitted, model_, [model = model_] {
        if (model->canSave()) model->rename();
    });
    connect(cancel, &QAbstractButton::clicked, model_, &WalletListModel::cancelRename);
    connect(save, &QAbstractButton::clicked, model_, &WalletListModel::rename);
    field->setFocus();
    return body;
}

QWidget* WalletListView::buildDeleteConfirmation()
{
    // The message is read when the sheet is built. Neither answer closes the sheet here: both go
    // to the model, and render() closes it once deleting() is empty.
    auto* sheet = new ConfirmSheet({QStringLiteral("Delete Account"), model_->deleteMessage(), QStringLiteral("Delete"),
                                    QStringLiteral("trash")});
    connect(sheet, &ConfirmSheet::cancelled, model_, &WalletListModel::cancelDelete);
    connect(sheet, &ConfirmSheet::confirmed, model_, &WalletListModel::confirmDelete);
    return sheet;
}

} // namespace kovra
