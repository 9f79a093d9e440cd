#pragma once
// The portal's full-page loading screen, inside the portal backdrop: the orbit logo (84 points;
// the "photo" symbol while the picture is missing) over the title at 24 points bold, followed by
// one to three dots that advance every 0.42 s in a fixed 24-point slot, so the title never moves.
#include <chrono>
#include <memory>

#include <QString>
#include <QWidget>

#include "App/Timers.hpp"

class QLabel;

namespace kovra {

class VantriLoadingScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds dotInterval{420};

    // The dots advance on `timers` while the screen is shown; with no timers they change only
    // through setDots() (a model that keeps its own count). Without animatedDots there are none.
    VantriLoadingScreen(const QString& title, bool animatedDots, TimerSource* timers = &TimerSource::main(),
                        QWidget* parent = nullptr);

    int dots() const { return dots_; }
    void setDots(int dots);
    // 1 → 2 → 3 → 1 …: two or fewer grows by one, anything larger starts again.
    static int nextDots(int dots) { return dots <= 2 ? dots + 1 : 1; }

    QLabel* titleLabel() const { return title_; }
    // Empty without animatedDots.
    QString dotsText() const;

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    bool animated_;
    TimerSource* timers_;
    std::unique_ptr<ScheduledTimer> timer_;
    int dots_ = 1;
    QLabel* title_;
    QLabel* dotsLabel_ = nullptr;
};

} // namespace kovra
