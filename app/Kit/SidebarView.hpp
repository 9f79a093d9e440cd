#pragma once
// The main window's navigation sidebar: logo and name with the update button, the six
// destinations, and the Add Account and Lock Wallet actions.
#include <QList>
#include <QWidget>

#include "App/UpdateStatus.hpp"

class QAbstractButton;

namespace kovra {

class AppSheet;
class Button;
class FrameModel;
class NavRow;

class SidebarView : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QString path;
        QString label;
        QString icon;
    };
    static const QList<Item>& items();

    // A destination is selected on its path and on every path below it.
    static bool isSelected(const QString& path, const QString& itemPath);
    static bool showUpdate(UpdateStatus status);
    static bool updateBusy(UpdateStatus status);
    static QString updateLabel(UpdateStatus status);

    explicit SidebarView(FrameModel& model, QWidget* parent = nullptr);

    NavRow* row(const QString& path) const;
    const QList<NavRow*>& rows() const { return rows_; }
    QAbstractButton* updateButton() const { return updateButton_; }
    Button* addAccountButton() const { return addAccount_; }
    Button* lockButton() const { return lock_; }
    AppSheet* addWalletSheet() const { return addWallet_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();

    FrameModel& model_;
    QList<NavRow*> rows_;
    QAbstractButton* updateButton_;
    Button* addAccount_;
    Button* lock_;
    AppSheet* addWallet_;
};

// The dialog of "Add Account": create a new account or import a private key.
class AddWalletDialog : public QWidget {
    Q_OBJECT
public:
    AddWalletDialog(FrameModel& model, AppSheet& sheet, QWidget* parent = nullptr);
    // Closes the dialog, then navigates there while the wallet is unlocked.
    void go(const QString& path);

    Button* createButton() const { return create_; }
    Button* importButton() const { return import_; }
    QAbstractButton* backButton() const { return back_; }

private:
    FrameModel& model_;
    AppSheet& sheet_;
    Button* create_;
    Button* import_;
    QAbstractButton* back_;
};

} // namespace kovra
