/*
 * Builds the sign-up screen from widgets that leave decisions to their models. A step's
 * constructor lays out its controls once, connects them to the model and calls render(); the
 * model's changed signal then runs render() again. Input therefore travels to the model first, and
 * texts, colours and enabled states come back from it. SignUpFlow sits above the steps and swaps
 * the step widget whenever the flow model announces a new one. Steps hold plain references to
 * their models, so widget and model have to be replaced together.
 */
#include "Views/Onboarding/SignUpViews.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/KitStyle.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Theme.hpp"
#include "Views/Onboarding/CreatePasswordModel.hpp"
#include "Views/Onboarding/ImportWalletModel.hpp"
#include "Views/Onboarding/OnboardingKit.hpp"
#include "Kit/SecretClipboard.hpp"
#include "Views/Onboarding/SeedModels.hpp"
#include "Views/Onboarding/SignUpFlowModel.hpp"

namespace kovra {

namespace {

// A cell of the phrase grids: white 5 % fill, radius 8, padding 8.
class WordCell : public QWidget {
public:
    explicit WordCell(QWidget* parent = nullptr) : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        int p = Theme::ipx(8);
        row->setContentsMargins(p, p, p, p);
        row->setSpacing(Theme::ipx(6));
    }
    // The cast holds because the constructor installs a QHBoxLayout; giving a cell another kind of
    // layout would break it.
    QHBoxLayout* row() const { return static_cast<QHBoxLayout*>(layout()); }

protected:
    // The cell draws its own background, since a plain QWidget subclass has none to show. The pen
    // is off so that the translucent fill gets no outline.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::white(0.05));
        painter.drawPath(Paint::rounded(rect(), Theme::px(8)));
    }
};

// The card of a step, opened by its back link.
Card* stepCard(SignUpFlowModel& flow)
{
    // Created without a parent: the card gets its owner when fill() puts it into the step's
    // layout.
    auto* card = new Card;
    auto* back = new BackButton;
    // The card is the context object, so the connection ends with it. The flow is captured by
    // reference and has to outlive the card.
    QObject::connect(back, &QAbstractButton::clicked, card, [&flow] { flow.back(); });
    card->stack()->addWidget(back, 0, Qt::AlignLeft);
    return card;
}

QLabel* title(const QString& text)
{
    return wrappedLabel(text, Theme::font(24, Theme::Weight::bold), Theme::textPrimary());
}

QLabel* caption(const QString& text, const QColor& colour)
{
    return wrappedLabel(text, Theme::font(12), colour);
}

// Makes the card fill the whole step without margins. Adding it to the layout also makes the step
// its parent, so Qt deletes them together. Call it once for a view, because a widget accepts only
// one layout.
void fill(QWidget* view, QWidget* card)
{
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
}

} // namespace

// ---- Password ----------------------------------------------------------------------------------

CreatePasswordStep::CreatePasswordStep(CreatePasswordModel& model, SignUpFlowModel& flow, QWidget* parent)
    : QWidget(parent), model_(model)
{
    auto* card = stepCard(flow);
    auto* stack = card->stack();
    stack->addWidget(title(QStringLiteral("Create a password")));
    stack->addWidget(wrappedLabel(
        QStringLiteral("This password unlocks your wallet on this desktop device and is never shared."), Theme::font(13),
        Theme::textSecondary()));
    stack->addWidget(caption(QStringLiteral("Password"), Theme::textSecondary()));
    password_ = new PasswordField(QStringLiteral("Password"));
    stack->addWidget(password_);
    ruleBox_ = new QWidget;
    auto* rules = new QVBoxLayout(ruleBox_);
    rules->setContentsMargins(0, 0, 0, 0);
    rules->setSpacing(Theme::ipx(4));
    // Four empty rows are made up front, and render() gives them their text and symbol. If the
    // model's rule list grows beyond four, this count must grow too, because render() stops at the
    // shorter of the two lists.
    for (int i = 0; i < 4; ++i) {
        auto* rule = new SymbolLabel(QStringLiteral("circle"), QString(), Theme::font(12), Theme::textSecondary());
        rules_.append(rule);
        rules->addWidget(rule);
    }
    stack->addWidget(ruleBox_);
    stack->addWidget(caption(QStringLiteral("Confirm password"), Theme::textSecondary()));
    confirmation_ = new PasswordField(QStringLiteral("Confirm password"));
    stack->addWidget(confirmation_);
    match_ = caption(QString(), Theme::green());
    stack->addWidget(match_);
    error_ = caption(QString(), Theme::red());
    stack->addWidget(error_);
    continue_ = new Button(QStringLiteral("Continue"), Button::Kind::primary);
    stack->addWidget(continue_);
    stack->addWidget(caption(QStringLiteral("Your password is stored locally and protected by desktop secure storage."),
                             Theme::textSecondary()));
    fill(this, card);

    connect(password_, &InputField::textChanged, &model_, &CreatePasswordModel::setPassword);
    connect(confirmation_, &InputField::textChanged, &model_, &CreatePasswordModel::setConfirmation);
    // Submitting from the confirmation field and clicking the button reach the same slot, so both
    // meet the same checks in the model.
    connect(confirmation_, &InputField::submitted, &model_, &CreatePasswordModel::submit);
    connect(continue_, &QAbstractButton::clicked, &model_, &CreatePasswordModel::submit);
    connect(&model_, &CreatePasswordModel::changed, this, &CreatePasswordStep::render);
    // The model has not emitted changed for this widget yet, so the first drawing is asked for
    // directly.
    render();
}

void CreatePasswordStep::render()
{
    // Typing goes to the model and comes back here through changed. Text is written only if it
    // differs, so the field being typed in is not reset at each key, which could move its cursor.
    if (password_->text() != model_.password()) password_->setText(model_.password());
    if (confirmation_->text() != model_.confirmation()) confirmation_->setText(model_.confirmation());
    // The rules stay hidden until something is typed, so an empty form does not open with a list
    // of unmet demands.
    ruleBox_->setVisible(!model_.password().isEmpty());
    auto rules = CreatePasswordModel::rules(model_.password());
    // Bounded by both lists, so a different number of rules can neither read past the labels nor
    // past the rules.
    for (int i = 0; i < rules_.size() && i < static_cast<int>(rules.size()); ++i) {
        const auto& rule = rules[static_cast<std::size_t>(i)];
        rules_[i]->set(rule.met ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), rule.text,
                       rule.met ? Theme::green() : Theme::textSecondary());
    }
    QString match = model_.matchLine();
    match_->setVisible(!match.isEmpty());
    match_->setText(match);
    // The palette is copied, changed and set again because a widget's own palette can only be read
    // in place. The colour follows matches(), so the same label serves for both the agreeing and
    // the differing case.
    QPalette palette = match_->palette();
    palette.setColor(QPalette::WindowText, model_.matches() ? Theme::green() : Theme::red());
    match_->setPalette(palette);
    error_->setVisible(model_.error().has_value());
    // An absent error writes an empty string, so an old message does not linger in the hidden
    // label.
    error_->setText(model_.error().value_or(QString()));
    continue_->setText(model_.buttonTitle());
    continue_->setEnabled(model_.canContinue());
}

// ---- Backup ------------------------------------------------------------------------------------

BackupSeedStep::BackupSeedStep(BackupSeedModel& model, SignUpFlowModel& flow, QWidget* parent)
    : QWidget(parent), model_(model)
{
    auto* card = stepCard(flow);
    auto* stack = card->stack();
    stack->addWidget(title(QStringLiteral("Back up your recovery phrase")));
    stack->addWidget(wrappedLabel(QStringLiteral("Write down these 12 words in order and store them somewhere safe. Anyone "
                                                 "with this phrase can access your wallet."),
                                  Theme::font(13), Theme::textSecondary()));
    stack->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
                                     QStringLiteral("Kovra will never ask you to share your seed phrase."), Theme::font(12),
                                     Theme::orange(), true));
    reveal_ = new Button(QStringLiteral("Reveal seed phrase"), Button::Kind::secondary);
    stack->addWidget(reveal_);
    // The grid and its two buttons share one container, so render() can exchange them for the
    // reveal button with a single visibility change.
    revealed_ = new QWidget;
    auto* shown = new QVBoxLayout(revealed_);
    shown->setContentsMargins(0, 0, 0, 0);
    shown->setSpacing(Theme::ipx(16));
    grid_ = new QGridLayout;
    grid_->setVerticalSpacing(Theme::ipx(8));
    grid_->setHorizontalSpacing(Theme::ipx(8));
    // Equal stretch shares spare width evenly among the three columns, whatever the lengths of the
    // words.
    for (int c = 0; c < 3; ++c) grid_->setColumnStretch(c, 1);
    shown->addLayout(grid_);
    auto* buttons = new QHBoxLayout;
    auto* copy = new Button(QStringLiteral("Copy to Clipboard"), Button::Kind::secondary);
    auto* done = new Button(QStringLiteral("I've Written It Down"), Button::Kind::primary);
    buttons->addWidget(copy);
    buttons->addWidget(done);
    shown->addLayout(buttons);
    stack->addWidget(revealed_);
    fill(this, card);

    connect(reveal_, &QAbstractButton::clicked, &model_, &BackupSeedModel::reveal);
    connect(copy, &QAbstractButton::clicked, &model_, &BackupSeedModel::copy);
    connect(done, &QAbstractButton::clicked, &model_, &BackupSeedModel::done);
    connect(&model_, &BackupSeedModel::changed, this, &BackupSeedStep::render);
    render();
}

// Reads the labels rather than the model, so the result is what the grid really holds: an empty
// list until render() has added words.
QStringList BackupSeedStep::shownWords() const
{
    QStringList words;
    for (auto* label : words_) words.append(label->text());
    return words;
}

void BackupSeedStep::render()
{
    reveal_->setVisible(!model_.isRevealed());
    revealed_->setVisible(model_.isRevealed());
    QStringList words = model_.words();
    // Equal lengths are taken to mean that the grid is already drawn, so a later changed signal
    // does not add the cells twice. The loop below only appends, which relies on the list going
    // from empty to full once for each widget; a new visit to the step brings a new model and a
    // new widget.
    if (words.size() == words_.size()) return;
    for (int i = 0; i < words.size(); ++i) {
        auto* cell = new WordCell;
        cell->row()->addWidget(makeLabel(QString::number(i + 1), Theme::font(12), Theme::textSecondary()));
        auto* word = makeLabel(words[i], Theme::monoFont(13, Theme::Weight::medium), Theme::textPrimary());
        // The shared object name lets the phrase words be found among the other labels, such as
        // the numbers beside them.
        word->setObjectName(QStringLiteral("seedWord"));
        cell->row()->addWidget(word);
        cell->row()->addStretch(1);
        words_.append(word);
        // Fills row by row, three to a row: the fifth word has i = 4 and lands in row 1, column 1,
        // counted from zero.
        grid_->addWidget(cell, i / 3, i % 3);
    }
}

// ---- Quiz --------------------------------------------------------------------------------------

ConfirmSeedStep::ConfirmSeedStep(ConfirmSeedModel& model, SignUpFlowModel& flow, QWidget* parent)
    : QWidget(parent), model_(model)
{
    auto* card = stepCard(flow);
    auto* stack = card->stack();
    stack->addWidget(title(QStringLiteral("Confirm your recovery phrase")));
    // Everything below the title goes into this one widget, so that render() can hide it all when
    // the model has no question.
    question_ = new QWidget;
    auto* q = new QVBoxLayout(question_);
    q->setContentsMargins(0, 0, 0, 0);
    q->setSpacing(Theme::ipx(16));
    prompt_ = wrappedLabel(QString(), Theme::font(13), Theme::textSecondary());
    q->addWidget(prompt_);
    progress_ = caption(QString(), Theme::textSecondary());
    q->addWidget(progress_);
    choices_ = new QGridLayout;
    choices_->setVerticalSpacing(Theme::ipx(10));
    choices_->setHorizontalSpacing(Theme::ipx(10));
    choices_->setColumnStretch(0, 1);
    choices_->setColumnStretch(1, 1);
    q->addLayout(choices_);
    error_ = caption(QString(), Theme::red());
    q->addWidget(error_);
    auto* hint = new Button(QStringLiteral("Choose the correct word to continue"), Button::Kind::secondary);
    // A disabled button serves as a line of advice here: it is not connected to anything, and
    // picking a choice is what moves the quiz on.
    hint->setEnabled(false);
    q->addWidget(hint);
    stack->addWidget(question_);
    fill(this, card);
    connect(&model_, &ConfirmSeedModel::changed, this, &ConfirmSeedStep::render);
    render();
}

void ConfirmSeedStep::render()
{
    const auto* q = model_.question();
    question_->setVisible(q != nullptr);
    // The old choices go before the null test, so no buttons remain from an earlier question once
    // the quiz has none left, and new ones are not laid over them.
    clearLayout(choices_);
    if (!q) return;
    prompt_->setText(model_.prompt());
    progress_->setText(model_.progress());
    error_->setVisible(model_.error().has_value());
    error_->setText(model_.error().value_or(QString()));
    // The question's index is captured with each button, so pick() learns which question the click
    // was meant for, even if the model has moved on in the meantime.
    int index = model_.current();
    for (int i = 0; i < q->choices.size(); ++i) {
        auto* button = new Button(q->choices[i], Button::Kind::secondary);
        // Copied into the handler because q points at the model's data, which may have changed by
        // the time of the click.
        QString word = q->choices[i];
        connect(button, &QAbstractButton::clicked, this, [this, word, index] { model_.pick(word, index); });
        // Two choices to a row: the third has i = 2 and opens row 1 at column 0.
        choices_->addWidget(button, i / 2, i % 2);
    }
}

// ---- Import ------------------------------------------------------------------------------------

ImportWalletStep::ImportWalletStep(ImportWalletModel& model, SignUpFlowModel& flow, QWidget* parent)
    : QWidget(parent), model_(model)
{
    auto* card = stepCard(flow);
    auto* stack = card->stack();
    stack->addWidget(title(QStringLiteral("Import your wallet")));
    stack->addWidget(wrappedLabel(QStringLiteral("Enter your 12-word recovery phrase exactly as it was given to you."),
                                  Theme::font(13), Theme::textSecondary()));
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(Theme::ipx(8));
    grid->setHorizontalSpacing(Theme::ipx(8));
    // The loop index ties everything together: it is the position in fields_, the argument to
    // set() and advance(), and the index that focusRequested sends back. Only the visible number
    // and the accessible name count from one.
    for (int i = 0; i < ImportWalletModel::wordCount; ++i) {
        auto* cell = new WordCell;
        cell->row()->addWidget(makeLabel(QString::number(i + 1), Theme::font(12), Theme::textSecondary()));
        auto* field = new QLineEdit;
        KitStyle::makeBare(*field);
        field->setFont(Theme::font(13));
        field->setAccessibleName(QStringLiteral("Word %1").arg(i + 1));
        cell->row()->addWidget(field, 1);
        fields_.append(field);
        grid->addWidget(cell, i / 3, i % 3);
        // textEdited fires for the user's edits but not for setText(), so render() can write words
        // into the fields without sending them back to the model.
        connect(field, &QLineEdit::textEdited, &model_, [this, i](const QString& text) { model_.set(text, i); });
        connect(field, &QLineEdit::returnPressed, &model_, [this, i] { model_.advance(i); });
    }
    stack->addLayout(grid);
    auto* paste = new Button(QStringLiteral("Paste from Clipboard"), Button::Kind::secondary);
    stack->addWidget(paste);
    count_ = caption(QString(), Theme::textSecondary());
    stack->addWidget(count_);
    error_ = caption(QString(), Theme::red());
    stack->addWidget(error_);
    import_ = new Button(QStringLiteral("Import Wallet"), Button::Kind::primary);
    stack->addWidget(import_);
    fill(this, card);

    // The clipboard is read at the moment of the click, so the paste takes what it holds then, not
    // what it held when the step was built.
    connect(paste, &QAbstractButton::clicked, &model_, [this] { model_.paste(SecretClipboard::text()); });
    connect(import_, &QAbstractButton::clicked, &model_, &ImportWalletModel::submit);
    connect(&model_, &ImportWalletModel::focusRequested, this, [this](int index) {
        // The index comes from the model, so it is checked before use; one outside the grid, such
        // as -1, leaves the focus where it is.
        if (index >= 0 && index < fields_.size()) fields_[index]->setFocus(Qt::OtherFocusReason);
    });
    connect(&model_, &ImportWalletModel::changed, this, &ImportWalletStep::render);
    render();
}

void ImportWalletStep::render()
{
    // The model's word list is indexed without a check and must hold at least as many entries as
    // there are fields. Unchanged fields are skipped because QLineEdit::setText() puts the cursor
    // at the end, which would disturb an edit in the middle of a word.
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i]->text() != model_.words()[i]) fields_[i]->setText(model_.words()[i]);
    count_->setText(model_.countLine());
    error_->setVisible(model_.error().has_value());
    error_->setText(model_.error().value_or(QString()));
    import_->setText(model_.buttonTitle());
    // Disabled while an import runs, so a second click cannot submit the phrase again.
    import_->setEnabled(!model_.isImporting());
}

// ---- Flow --------------------------------------------------------------------------------------

SignUpFlow::SignUpFlow(SignUpFlowModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    column_ = new QWidget;
    column_->setMaximumWidth(Theme::ipx(460));
    auto* stack = new QVBoxLayout(column_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(Theme::ipx(16));
    badge_ = new StepBadge;
    stack->addWidget(badge_, 0, Qt::AlignHCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    page_ = centredPage(column_, this);
    layout->addWidget(page_);
    connect(&model_, &SignUpFlowModel::stepChanged, this, &SignUpFlow::build);
    // The flow model entered its first step in its own constructor, before the connection above
    // existed, so that step has to be built by hand.
    build();
}

void SignUpFlow::build()
{
    badge_->setText(model_.badge());
    // The call often starts from a click inside the old step, whose handler is still on the stack,
    // so the widget may only be deleted later. It is hidden at once, or both steps would show in
    // the column until then.
    if (step_) {
        step_->hide();
        step_->deleteLater();
    }
    // Relies on the flow model having exactly one step model set. The new step gets its parent
    // from the addWidget() call below.
    if (model_.passwordStep()) step_ = new CreatePasswordStep(*model_.passwordStep(), model_);
    else if (model_.backupStep()) step_ = new BackupSeedStep(*model_.backupStep(), model_);
    else if (model_.confirmStep()) step_ = new ConfirmSeedStep(*model_.confirmStep(), model_);
    else if (model_.importStep()) step_ = new ImportWalletStep(*model_.importStep(), model_);
    static_cast<QVBoxLayout*>(column_->layout())->addWidget(step_);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    step_->show();
    // A new step is a new card: centred afresh.
    page_->recentre();
}

} // namespace kovra
