#pragma once
// The two reveal pages: the private key of a chosen account ("/settings/private-key") and the
// recovery phrase ("/settings/recovery-phrase"). Both show a password entry until the model
// reveals, then the secret with its copy button; the lockout notice counts down under the field
// while the session refuses checks.
#include <QPointer>
#include <QWidget>

#include "Views/Settings/ShowPrivateKeyModel.hpp"
#include "Views/Settings/ShowRecoveryPhraseModel.hpp"

class QGridLayout;
class QLabel;

namespace kovra {

class Badge;
class Button;
class MenuButton;
class RevealPasswordField;
class SettingsPage;

// The password entry both pages share: the field, the lockout notice and the verify button.
class RevealEntry : public QWidget {
    Q_OBJECT
public:
    RevealEntry(RevealModel& model, const QString& verifyTitle, QWidget* parent = nullptr);
    void render();
    RevealPasswordField* field() const { return field_; }
    Button* verifyButton() const { return verify_; }
    QLabel* notice() const { return notice_; }

private:
    RevealModel& model_;
    QString verifyTitle_;
    RevealPasswordField* field_;
    QLabel* notice_;
    Button* verify_;
};

class ShowPrivateKeyView : public QWidget {
    Q_OBJECT
public:
    // Takes the model; loads the accounts at once.
    explicit ShowPrivateKeyView(ShowPrivateKeyModel* model, bool snapshot = false, QWidget* parent = nullptr);
    ShowPrivateKeyModel& model() const { return *model_; }
    RevealEntry* entry() const { return entry_; }
    MenuButton* accountMenu() const { return menu_; }
    QLabel* keyLabel() const { return key_; }
    Button* copyButton() const { return copy_; }

private:
    void render();

    ShowPrivateKeyModel* model_;
    QLabel* address_;
    MenuButton* menu_;
    RevealEntry* entry_;
    QWidget* revealed_;
    QLabel* key_;
    Button* copy_;
};

class ShowRecoveryPhraseView : public QWidget {
    Q_OBJECT
public:
    explicit ShowRecoveryPhraseView(ShowRecoveryPhraseModel* model, bool snapshot = false, QWidget* parent = nullptr);
    ShowRecoveryPhraseModel& model() const { return *model_; }
    RevealEntry* entry() const { return entry_; }
    QWidget* grid() const { return grid_; }
    Badge* countBadge() const { return count_; }
    Button* copyButton() const { return copy_; }

private:
    void render();

    ShowRecoveryPhraseModel* model_;
    RevealEntry* entry_;
    QWidget* revealed_;
    Badge* count_;
    QWidget* grid_;
    QGridLayout* cells_;
    Button* copy_;
    bool drawn_ = false;
};

} // namespace kovra
