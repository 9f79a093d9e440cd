#pragma once
// The two screens only the root view shows: the splash while the session loads and the welcome
// card of a first run.
#include <QWidget>

namespace kovra {

class AuthHost;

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

} // namespace kovra
