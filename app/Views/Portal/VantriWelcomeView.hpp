#pragma once
// The portal's welcome page: the checking view in the portal backdrop while the silent check runs
// (or has routed on), else the welcome card with the wallet chip, the error line, "Get Started"
// and "Back to Wallet". Renders its model on changed() and forwards the two buttons.
#include <QWidget>

class QLabel;
class QStackedLayout;

namespace kovra {

class PortalHost;
class VantriErrorText;
class VantriLargeButton;
class VantriWelcomeModel;

class VantriWelcomeView : public QWidget {
    Q_OBJECT
public:
    static const QString title;
    static const QString blurb;
    static const QString checkingText;

    // snapshot: the card fills the height instead of scrolling (pictures).
    explicit VantriWelcomeView(PortalHost& host, bool snapshot = false, QWidget* parent = nullptr);

    VantriWelcomeModel& model() const { return *model_; }
    bool showsChecking() const;
    VantriLargeButton* getStartedButton() const { return start_; }
    VantriLargeButton* backButton() const { return back_; }
    VantriErrorText* errorLabel() const { return error_; }
    QLabel* walletChip() const { return chip_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();

    VantriWelcomeModel* model_;
    QStackedLayout* stack_;
    QWidget* checkingView_;
    QLabel* chip_;
    VantriErrorText* error_;
    VantriLargeButton* start_;
    VantriLargeButton* back_;
};

} // namespace kovra
