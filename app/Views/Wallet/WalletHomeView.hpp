#pragma once
// The wallet home ("/wallet"): the account's header, its total with Send, Receive and Swap, and
// the Tokens and Activity tabs. Built from the page kit; it renders WalletHomeModel on changed()
// and forwards what the user does.
#include <QPointer>
#include <QString>
#include <QWidget>

#include "Views/Wallet/WalletHomeModel.hpp"

class QLabel;
class QLayout;
class QVBoxLayout;

namespace kovra {

class WalletHost;
class ActivityListModel;
class Button;
class ElidedLabel;
class MenuButton;
class ModelRowStack;
class SegmentedPicker;
class Skeleton;
class SpinnerTurn;
class TokenListModel;
class WalletAddressPill;

class WalletHomeView : public QWidget {
    Q_OBJECT
public:
    // At most this many activity rows at first, and this many more per "Show more".
    static constexpr int activityPage = WalletHomeModel::activityPage;

    // The view owns the model.
    explicit WalletHomeView(WalletHomeModel* model, QWidget* parent = nullptr);

    WalletHomeModel& model() const { return *model_; }

private:
    QLayout* buildHeader(QWidget* column);
    QWidget* buildBalance(QWidget* column);
    QLayout* buildTools(QWidget* column);
    void render();
    void renderTokens();
    void renderActivity();
    // What shows in place of the rows: skeletons while loading, the empty card, or nothing.
    void showPlaceholder(const QString& kind);
    void showMore(std::size_t shown, std::size_t total);
    // The save dialog of the export.

    WalletHomeModel* model_;
    ElidedLabel* name_ = nullptr;
    WalletAddressPill* address_ = nullptr;
    Skeleton* totalPlaceholder_ = nullptr;
    QLabel* total_ = nullptr;
    QLabel* totalNote_ = nullptr;
    SegmentedPicker* tabs_ = nullptr;
    MenuButton* networks_ = nullptr;
    Button* importToken_ = nullptr;
    Button* refresh_ = nullptr;
    Button* export_ = nullptr;
    QLabel* heading_ = nullptr;
    QVBoxLayout* placeholders_ = nullptr;
    TokenListModel* tokenRows_ = nullptr;
    ActivityListModel* activityRows_ = nullptr;
    ModelRowStack* tokenStack_ = nullptr;
    ModelRowStack* activityStack_ = nullptr;
    QVBoxLayout* more_ = nullptr;
    SpinnerTurn* spin_ = nullptr;
    QString shownPlaceholder_;
    QString shownMore_;
};

} // namespace kovra
