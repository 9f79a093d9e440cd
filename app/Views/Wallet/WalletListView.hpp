#pragma once
// The account list ("/wallet/accounts"): the title with "Add Wallet", the search with the hidden
// filter, one card per account, and the add-wallet dialog, the rename sheet and the delete
// confirmation as in-window modals. It renders WalletListModel on changed() and forwards what the
// user does.
#include <QPointer>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace kovra {

class AccountListModel;
class AccountRow;
class AppSheet;
class Button;
class FrameModel;
class ModelRowStack;
class SearchField;
class WalletListModel;

class WalletListView : public QWidget {
    Q_OBJECT
public:
    // The view owns the model; the frame model (the add-wallet dialog's navigation) must outlive it.
    WalletListView(WalletListModel* model, FrameModel& frame, QWidget* parent = nullptr);

    WalletListModel& model() const { return *model_; }
    Button* addWalletButton() const { return addWallet_; }
    Button* showHiddenButton() const { return showHidden_; }
    SearchField* searchField() const { return search_; }
    QList<AccountRow*> rows() const;
    AppSheet* addWalletSheet() const { return addWalletSheet_; }
    AppSheet* renameSheet() const { return renameSheet_; }
    AppSheet* deleteSheet() const { return deleteSheet_; }

private:
    void render();
    void renderList();
    QWidget* makeRow(int index, QWidget* parent);
    QWidget* buildRenameSheet();
    QWidget* buildDeleteConfirmation();

    WalletListModel* model_;
    FrameModel& frame_;
    Button* addWallet_;
    Button* showHidden_;
    SearchField* search_;
    QVBoxLayout* state_;
    QString shownState_;
    AccountListModel* accountRows_;
    ModelRowStack* accountStack_;
    AppSheet* addWalletSheet_;
    AppSheet* renameSheet_;
    AppSheet* deleteSheet_;
    QPointer<Button> save_; // the rename sheet's, while it is shown
};

} // namespace kovra
