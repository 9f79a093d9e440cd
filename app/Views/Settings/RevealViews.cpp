/*
 * Builds the two reveal pages, for a private key and for a recovery phrase, on one frame and one
 * shared password entry. Each page holds two groups, the entry and the revealed part, and its
 * render shows one or the other by asking the model whether a secret is revealed. Typing,
 * verifying and copying go to the model, and its changed signal brings the page back to render.
 * That signal also comes with each countdown step and each copy, so the parts that show the secret
 * are rewritten only when they differ.
 */
#include "Views/Settings/RevealViews.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "Kit/Badge.hpp"
#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/MenuButton.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/SecretText.hpp"
#include "Kit/Theme.hpp"
#include "Kit/WarningCard.hpp"
#include "Views/Settings/SettingsKit.hpp"

namespace kovra {
namespace {

// A box on white at 5 % with rounded corners: the revealed key, a word cell.
class Tile : public QWidget {
public:
    // Padding and spacing are scaled through Theme here, while the radius is kept unscaled and
    // converted at each paint.
    Tile(double radius, double padding) : radius_(radius)
    {
        auto* row = new QHBoxLayout(this);
        const int p = Theme::ipx(padding);
        row->setContentsMargins(p, p, p, p);
        row->setSpacing(Theme::ipx(8));
    }
    // The cast holds because the constructor installs a QHBoxLayout; giving a tile another layout
    // would break it.
    QHBoxLayout* row() const { return static_cast<QHBoxLayout*>(layout()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Paint::rounded(rect(), Theme::px(radius_)), Theme::white(0.05));
    }

private:
    double radius_;
};

QLabel* wrapped(const QString& text, const QFont& font, const QColor& colour)
{
    QLabel* label = makeLabel(text, font, colour);
    label->setWordWrap(true);
    return label;
}

// The page's frame: the title with its back action and the panel that holds the rest.
Panel* buildFrame(QWidget* view, RevealModel& model, const QString& title, bool snapshot)
{
    auto* page = new SettingsPage(view, snapshot);
    auto* heading = new SettingsTitle(title, std::nullopt, true);
    QObject::connect(heading, &SettingsTitle::back, &model, &RevealModel::back);
    page->content()->addWidget(heading);
    auto* panel = new Panel(20, 14);
    page->content()->addWidget(panel);
    return panel;
}

// Made without a text: the page's render fills in the model's copy title, which switches between
// the label and "Copied!".
Button* makeCopyButton(QWidget* parent)
{
    auto* button = new Button(QString(), Button::Kind::primary, parent);
    button->setObjectName(QStringLiteral("copy"));
    button->setSymbol(QStringLiteral("doc.on.doc"));
    return button;
}

} // namespace

// Keeps a reference to the model, which must outlive it, and listens only for rejected. It does
// not follow changed by itself, so the page that owns it has to call render.
RevealEntry::RevealEntry(RevealModel& model, const QString& verifyTitle, QWidget* parent)
    : QWidget(parent), model_(model), verifyTitle_(verifyTitle)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(Theme::ipx(14));
    stack->addWidget(new FieldLabel(QStringLiteral("Password")));
    field_ = new RevealPasswordField(QStringLiteral("Enter password"));
    stack->addWidget(field_);
    notice_ = wrapped(QString(), Theme::font(13), Theme::red());
    notice_->setObjectName(QStringLiteral("lockout"));
    stack->addWidget(notice_);
    verify_ = new Button(verifyTitle_, Button::Kind::primary);
    verify_->setObjectName(QStringLiteral("verify"));
    stack->addWidget(verify_);
    connect(field_, &RevealPasswordField::textChanged, &model_, &RevealModel::setPassword);
    connect(verify_, &QAbstractButton::clicked, &model_, &RevealModel::verify);
    // The keyboard goes to the line edit inside the field, so the password can be typed again
    // without a click.
    connect(&model_, &RevealModel::rejected, this, [this] { field_->input()->edit()->setFocus(Qt::OtherFocusReason); });
}

void RevealEntry::render()
{
    // Written back because the model empties the password by itself, in verify and in hide;
    // without this the typed characters would stay in the field.
    field_->setText(model_.password());
    const QString notice = model_.lockoutNotice();
    notice_->setText(notice);
    // Hidden when there is no lockout, so the empty label takes no room between the field and the
    // button.
    notice_->setVisible(!notice.isEmpty());
    verify_->setText(model_.isVerifying() ? QStringLiteral("Verifying...") : verifyTitle_);
    verify_->setBusy(model_.isVerifying());
    // canVerify covers the blank password, the running check and the lockout together. During a
    // lockout the button is therefore disabled but keeps its usual title, and the notice above
    // gives the reason.
    verify_->setEnabled(model_.canVerify());
}

ShowPrivateKeyView::ShowPrivateKeyView(ShowPrivateKeyModel* model, bool snapshot, QWidget* parent)
    : QWidget(parent), model_(model)
{
    // The page becomes the model's parent, so leaving the page deletes the model and the secret it
    // holds.
    model_->setParent(this);
    Panel* panel = buildFrame(this, *model_, QStringLiteral("Show Private Key"), snapshot);
    QVBoxLayout* stack = panel->stack();
    stack->addWidget(wrapped(QStringLiteral("Reveal the private key for a selected account after password verification."),
                             Theme::font(13), Theme::textSecondary()));
    stack->addWidget(new WarningCard(QStringLiteral("Never share your private key"),
                                     QStringLiteral("Anyone with this key can control your funds. Copy it only when "
                                                    "necessary and store it securely."),
                                     Theme::red()));
    auto* selected = new QVBoxLayout;
    selected->setSpacing(Theme::ipx(2));
    selected->addWidget(makeLabel(QStringLiteral("Selected Account"), Theme::font(12), Theme::textSecondary()));
    address_ = makeLabel(QString(), Theme::addressFont(14, Theme::Weight::semibold), Theme::textPrimary());
    address_->setObjectName(QStringLiteral("selectedAddress"));
    selected->addWidget(address_);
    stack->addLayout(selected);
    stack->addWidget(new FieldLabel(QStringLiteral("Wallet Account")));
    menu_ = new MenuButton(QString());
    menu_->setObjectName(QStringLiteral("accountMenu"));
    menu_->setBoxed(true);
    stack->addWidget(menu_);
    connect(menu_, &MenuButton::chosen, model_, [this](int index) {
        auto items = model_->items();
        // The list is read afresh, and the index is checked against it. With no accounts the menu
        // still holds one placeholder line; choosing it gives index 0 against a size of 0, so
        // nothing is chosen.
        if (index >= 0 && static_cast<std::size_t>(index) < items.size()) model_->choose(items[index].publicKey);
    });

    entry_ = new RevealEntry(*model_, QStringLiteral("Verify"));
    stack->addWidget(entry_);

    // Everything that belongs to the revealed key sits in this one widget, so render can show or
    // hide it in a single step.
    revealed_ = new QWidget;
    auto* shown = new QVBoxLayout(revealed_);
    shown->setContentsMargins(0, 0, 0, 0);
    shown->setSpacing(Theme::ipx(14));
    auto* tile = new Tile(12, 14);
    key_ = makeLabel(QString(), Theme::monoFont(13), Theme::textPrimary());
    key_->setObjectName(QStringLiteral("privateKey"));
    key_->setWordWrap(true);
    // Never selectable, like the phrase's words: under X11 a selection is the PRIMARY selection
    // every client reads, and Ctrl+C would copy past the secret clipboard's mark and clearing.
    key_->setTextInteractionFlags(Qt::NoTextInteraction);
    tile->row()->addWidget(key_, 1);
    shown->addWidget(tile);
    copy_ = makeCopyButton(revealed_);
    shown->addWidget(copy_);
    stack->addWidget(revealed_);
    connect(copy_, &QAbstractButton::clicked, model_, &RevealModel::copy);

    connect(model_, &RevealModel::changed, this, &ShowPrivateKeyView::render);
    render();
    // Last, so that the labels and the menu exist and changed is connected by the time the
    // accounts arrive.
    model_->load();
}

void ShowPrivateKeyView::render()
{
    address_->setText(model_->shortAddress());
    menu_->setTitle(model_->menuTitle());
    menu_->setSubtitle(model_->shortAddress());
    QStringList titles;
    // Stays at -1 when no item is checked, which is also the case for the placeholder line.
    int checked = -1;
    auto items = model_->items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        titles << items[i].text;
        // Accounts of two kinds may share an address: the mark goes to the first, the one the title names.
        if (items[i].checked && checked < 0) checked = static_cast<int>(i);
    }
    const bool none = titles.isEmpty();
    // Added after none is worked out, so the placeholder is not taken for an account: the menu
    // gets one line, no mark, and false as its last argument.
    if (none) titles << QStringLiteral("No wallet accounts — Import or create an account first.");
    menu_->setChoices(titles, checked, !none);

    const bool revealed = model_->isRevealed();
    // The entry and the revealed part are opposites, so the password field is never on screen
    // together with the key.
    entry_->setVisible(!revealed);
    entry_->render();
    revealed_->setVisible(revealed);
    // The label's copy of a key goes as soon as the key is hidden.
    QString key = model_->keyText();
    // changed also comes with the countdown and the copy title; the comparison leaves the label
    // alone when the key is the same.
    if (key_->text() != key) key_->setText(key);
    // Each render takes its own string from the model, so each one wipes it before returning.
    SecretText::wipe(key);
    copy_->setText(model_->copyTitle());
}

ShowRecoveryPhraseView::ShowRecoveryPhraseView(ShowRecoveryPhraseModel* model, bool snapshot, QWidget* parent)
    : QWidget(parent), model_(model)
{
    // As on the key page, the model is deleted with the view, and the phrase goes with it.
    model_->setParent(this);
    Panel* panel = buildFrame(this, *model_, QStringLiteral("Show Recovery Phrase"), snapshot);
    QVBoxLayout* stack = panel->stack();
    stack->addWidget(wrapped(QStringLiteral("Reveal the wallet recovery phrase after password verification."),
                             Theme::font(13), Theme::textSecondary()));
    stack->addWidget(new WarningCard(QStringLiteral("Keep this phrase offline"),
                                     QStringLiteral("Anyone with these words can access your wallet. Do not screenshot "
                                                    "or share them."),
                                     Theme::orange()));
    entry_ = new RevealEntry(*model_, QStringLiteral("Reveal Recovery Phrase"));
    stack->addWidget(entry_);

    revealed_ = new QWidget;
    auto* shown = new QVBoxLayout(revealed_);
    shown->setContentsMargins(0, 0, 0, 0);
    shown->setSpacing(Theme::ipx(14));
    auto* badges = new QHBoxLayout;
    count_ = new Badge(QString(), Theme::orange());
    count_->setObjectName(QStringLiteral("wordCount"));
    badges->addWidget(count_, 0, Qt::AlignVCenter);
    badges->addWidget(new Badge(QStringLiteral("Local only"), Theme::orange()), 0, Qt::AlignVCenter);
    badges->addStretch(1);
    shown->addLayout(badges);
    grid_ = new QWidget;
    grid_->setObjectName(QStringLiteral("words"));
    cells_ = new QGridLayout(grid_);
    cells_->setContentsMargins(0, 0, 0, 0);
    cells_->setVerticalSpacing(Theme::ipx(8));
    cells_->setHorizontalSpacing(Theme::ipx(8));
    // Equal stretch gives the three columns the same share of the width, however long their words
    // are.
    for (int column = 0; column < 3; ++column) cells_->setColumnStretch(column, 1);
    shown->addWidget(grid_);
    copy_ = makeCopyButton(revealed_);
    shown->addWidget(copy_);
    stack->addWidget(revealed_);
    connect(copy_, &QAbstractButton::clicked, model_, &RevealModel::copy);

    connect(model_, &RevealModel::changed, this, &ShowRecoveryPhraseView::render);
    // There is no list to load here: the first render shows the password entry, and the rest waits
    // for the model's signals.
    render();
}

void ShowRecoveryPhraseView::render()
{
    const bool revealed = model_->isRevealed();
    entry_->setVisible(!revealed);
    entry_->render();
    revealed_->setVisible(revealed);
    // Set before the early return below, because the title changes while the phrase stays
    // revealed.
    copy_->setText(model_->copyTitle());
    // drawn_ records which state the grid was last built for. It starts false, matching the empty
    // grid, so the first render of a hidden phrase stops here, and so do later ones that only
    // bring a countdown step or a copy.
    if (revealed == drawn_) return;
    drawn_ = revealed;
    // The cells are drawn once per reveal and go, with their texts, when the phrase is hidden.
    clearLayout(cells_);
    count_->setText(model_->countBadge());
    QStringList words = model_->words();
    for (int i = 0; i < words.size(); ++i) {
        auto* cell = new Tile(9, 10);
        cell->setObjectName(QStringLiteral("word"));
        // Numbers count from 1 and are padded to two digits: index 0 reads "01" and index 11 reads
        // "12".
        cell->row()->addWidget(makeLabel(QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')), Theme::font(11),
                                         Theme::textSecondary()));
        cell->row()->addWidget(makeLabel(words[i], Theme::monoFont(13, Theme::Weight::semibold), Theme::textPrimary()));
        cell->row()->addStretch(1);
        // An explicit minimum replaces the one Qt would derive from the cell's labels, so a long
        // word cannot force its column, and with it the page, to stay wide.
        cell->setMinimumWidth(Theme::ipx(10));
        // Words run along the rows: index 4, the fifth word, lands in row 1, column 1, the middle
        // of the second line.
        cells_->addWidget(cell, i / 3, i % 3);
    }
    // The list is this method's own copy. The labels keep their texts until the cells are cleared
    // on hide.
    SecretText::wipe(words);
}

} // namespace kovra
