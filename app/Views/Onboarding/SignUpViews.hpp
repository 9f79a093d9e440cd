/*
 * Declares widgets that refer to their models without owning them, so a model must live as long as
 * its widget can still call it. The controls behind the getters belong to their Qt parents:
 * callers may read or drive them but must not delete them, nor keep them beyond the life of the
 * step. State flows one way, from the model through the private render() of a step, or build() for
 * the whole flow.
 */
#pragma once
// The sign-up flow's screen (step badge over the current step) and its four steps: password,
// recovery-phrase backup, confirmation quiz and phrase import. Each step view renders its model
// and forwards the user's actions to it.
#include <QList>
#include <QWidget>

// Names suffice here, since the classes below are used only through pointers and references.
class QLabel;
class QLineEdit;
class QGridLayout;

namespace kovra {

class CentredPage;

class AuthHost;
class BackButton;
class Button;
class PasswordField;
class StepBadge;
class SymbolLabel;
class SignUpFlowModel;
class CreatePasswordModel;
class BackupSeedModel;
class ConfirmSeedModel;
class ImportWalletModel;

class CreatePasswordStep : public QWidget {
    Q_OBJECT
public:
    CreatePasswordStep(CreatePasswordModel& model, SignUpFlowModel& flow, QWidget* parent = nullptr);
    PasswordField* passwordField() const { return password_; }
    PasswordField* confirmationField() const { return confirmation_; }
    Button* continueButton() const { return continue_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* matchLabel() const { return match_; }
    // The list is filled in the constructor and keeps its length; only the labels' contents
    // change.
    const QList<SymbolLabel*>& ruleLabels() const { return rules_; }

private:
    void render();
    CreatePasswordModel& model_;
    PasswordField* password_;
    PasswordField* confirmation_;
    QWidget* ruleBox_;
    QList<SymbolLabel*> rules_;
    QLabel* match_;
    QLabel* error_;
    Button* continue_;
};

class BackupSeedStep : public QWidget {
    Q_OBJECT
public:
    BackupSeedStep(BackupSeedModel& model, SignUpFlowModel& flow, QWidget* parent = nullptr);
    // The words shown in the grid, in order (empty while hidden).
    QStringList shownWords() const;

private:
    void render();
    BackupSeedModel& model_;
    Button* reveal_;
    QWidget* revealed_;
    QGridLayout* grid_;
    // Filled by render(), which also uses its length to tell whether the grid is already drawn.
    QList<QLabel*> words_;
};

class ConfirmSeedStep : public QWidget {
    Q_OBJECT
public:
    ConfirmSeedStep(ConfirmSeedModel& model, SignUpFlowModel& flow, QWidget* parent = nullptr);

private:
    void render();
    ConfirmSeedModel& model_;
    QWidget* question_;
    QLabel* prompt_;
    QLabel* progress_;
    QGridLayout* choices_;
    QLabel* error_;
};

class ImportWalletStep : public QWidget {
    Q_OBJECT
public:
    ImportWalletStep(ImportWalletModel& model, SignUpFlowModel& flow, QWidget* parent = nullptr);
    // Indexed by word position from zero, as in the model.
    const QList<QLineEdit*>& wordFields() const { return fields_; }

private:
    void render();
    ImportWalletModel& model_;
    QList<QLineEdit*> fields_;
    QLabel* count_;
    QLabel* error_;
    Button* import_;
};

class SignUpFlow : public QWidget {
    Q_OBJECT
public:
    SignUpFlow(SignUpFlowModel& model, QWidget* parent = nullptr);
    StepBadge* badge() const { return badge_; }
    // Replaced at each step change, so fetch it again rather than keeping the pointer.
    QWidget* stepView() const { return step_; }

private:
    void build();
    SignUpFlowModel& model_;
    StepBadge* badge_;
    QWidget* column_;
    CentredPage* page_;
    // Null until the first build(), which thereby knows that there is no old step to remove.
    QWidget* step_ = nullptr;
};

} // namespace kovra
