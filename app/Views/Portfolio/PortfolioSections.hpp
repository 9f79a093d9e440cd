#pragma once
// The small sections of the portfolio page: the hero's action button, the last-updated row with
// its Refresh, the settling banner, the pending-withdrawals banner and the stat grid. Each renders
// what it is given and forwards clicks; none loads anything.
#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QWidget>

#include "Views/Portfolio/PortfolioTexts.hpp"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace kovra {

class FitLabel;
class SpinningArrow;

// The hero's call-to-action: a symbol and the title; primary is dark on orange with an orange
// glow, secondary is light on a faint fill with a thin border. Keeps its natural size.
class PortalActionButton : public QAbstractButton {
    Q_OBJECT
public:
    PortalActionButton(const QString& title, const QString& icon, bool primary, QWidget* parent = nullptr);
    bool primary() const { return primary_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString icon_;
    bool primary_;
};

// "Last Updated: HH:mm:ss UTC" and the Refresh button at the trailing edge; while refreshing the
// button turns its arrow, reads "Refreshing…", fades to 55 % and takes no clicks. A failed refresh
// shows its notice in amber before the time.
class LastUpdatedRow : public QWidget {
    Q_OBJECT
public:
    explicit LastUpdatedRow(std::function<void()> onRefresh, QWidget* parent = nullptr);
    // The line is none before the first load; the notice none unless the last refresh failed.
    void setState(const std::optional<QString>& lastUpdated, bool refreshing,
                  const std::optional<QString>& failedNotice = std::nullopt);

    QLabel* timeLabel() const { return time_; }
    QLabel* failedLabel() const { return failed_; }
    QAbstractButton* refreshButton() const { return button_; }
    QLabel* buttonLabel() const { return buttonText_; }
    SpinningArrow* arrow() const { return arrow_; }

private:
    QLabel* failed_;
    QLabel* time_;
    QAbstractButton* button_;
    QLabel* idleArrow_;
    SpinningArrow* arrow_;
    QLabel* buttonText_;
};

// The amber banner shown while a fresh deposit settles.
class SettlingBanner : public QWidget {
    Q_OBJECT
public:
    static const QString text;
    explicit SettlingBanner(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// The pending withdrawal requests: a count header and the first five, one line each. Nothing and
// no space without requests.
class PendingRequestsBanner : public QWidget {
    Q_OBJECT
public:
    explicit PendingRequestsBanner(QWidget* parent = nullptr);
    void setTexts(const PortfolioTexts::PendingTexts& texts);

    QLabel* headerLabel() const { return header_; }
    const QList<QLabel*>& lines() const { return lines_; }
    QLabel* noteLabel() const { return note_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* header_;
    QVBoxLayout* list_;
    QList<QLabel*> lines_;
    QLabel* note_;
};

// Five figures side by side: net deposits, capital deployed, capital buffer (with the reposition
// buffer under it), execution savings and fees earned (with the named fee APRs).
class StatGrid : public QWidget {
    Q_OBJECT
public:
    explicit StatGrid(QWidget* parent = nullptr);
    void setTexts(const PortfolioTexts::StatTexts& texts);

    FitLabel* value(int tile) const { return values_.at(tile); }
    QLabel* subline(int tile) const { return sublines_.at(tile); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<FitLabel*> values_;
    QList<QLabel*> sublines_;
};

} // namespace kovra
