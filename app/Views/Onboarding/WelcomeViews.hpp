#pragma once
// The screens only the root view shows: the splash while the session loads, the welcome card of a
// first run, and the card shown when the stored wallet cannot be read.
#include <QLabel>
#include <QWidget>

namespace kovra {

class AuthHost;
class Button;
class StorageUnavailableModel;

class SplashView : public QWidget {
    Q_OBJECT
public:
    explicit SplashView(QWidget* parent = nullptr);
};

// Each button only chooses the onboarding screen.
class WelcomeView : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeView(AuthHost& host, QWidget* parent = nullptr);
};

// What failed and the retry, and while the keyring lacks the wallet's keys the start over with its
// confirmation in place of the buttons; renders its model on changed().
class StorageUnavailableView : public QWidget {
    Q_OBJECT
public:
    explicit StorageUnavailableView(StorageUnavailableModel& model, QWidget* parent = nullptr);
    Button* retryButton() const { return retry_; }
    Button* startOverButton() const { return startOver_; }
    Button* confirmButton() const { return confirm_; }
    Button* cancelButton() const { return cancel_; }

private:
    void render();

    StorageUnavailableModel& model_;
    QLabel* title_;
    QLabel* message_;
    QLabel* detail_;
    Button* retry_;
    Button* startOver_;
    QWidget* confirmation_;
    QLabel* confirmationTitle_;
    QLabel* confirmationMessage_;
    Button* confirm_;
    Button* cancel_;
};

} // namespace kovra
