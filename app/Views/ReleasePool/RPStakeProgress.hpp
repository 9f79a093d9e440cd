#pragma once
// How much of the programme's stake limit is staked: the figures in one line and a slim bar that
// eases to the staked share. With a refresh action it also shows the help icon and a refresh
// button whose arrow turns while `refreshing` and it could be seen.
#include <QWidget>

#include "Views/ReleasePool/ReleasePoolTexts.hpp"

class QLabel;
class QVariantAnimation;
class QAbstractButton;

namespace kovra {

class SpinnerTurn;

class RPStakeProgress : public QWidget {
    Q_OBJECT
public:
    explicit RPStakeProgress(bool withRefresh, QWidget* parent = nullptr);

    void setProgress(const ReleasePoolTexts::Progress& progress);
    void setRefreshing(bool refreshing);

    QString text() const { return plain_; }
    double ratio() const { return ratio_; }
    // The bar's fill now, in percent (it eases toward the ratio).
    double shownRatio() const { return shown_; }
    bool turning() const;
    QAbstractButton* refreshButton() const { return refresh_; }

signals:
    void refresh();

private:
    class Bar;
    QLabel* text_;
    Bar* bar_;
    QAbstractButton* refresh_ = nullptr;
    QVariantAnimation* fill_;
    SpinnerTurn* turn_ = nullptr;
    double ratio_ = 0;
    double shown_ = 0;
    QString plain_;
};

} // namespace kovra
