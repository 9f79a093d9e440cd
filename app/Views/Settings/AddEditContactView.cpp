/*
 * Builds the contact editor form and keeps it in step with its model in both directions. Typing
 * and clicks go straight to the model, and its changed() signal brings the result back through
 * render(), which copies the texts, the badge and the save button's state into the widgets. The
 * view keeps no form data of its own. The signals are connected before load() runs, so a stored
 * contact reaches the fields by the same path as later edits.
 */
#include "Views/Settings/AddEditContactView.hpp"

#include <QHBoxLayout>

#include "Kit/Badge.hpp"
#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/SecretClipboard.hpp"
#include "Kit/Theme.hpp"
#include "Views/Settings/SettingsKit.hpp"

namespace kovra {

AddEditContactView::AddEditContactView(AddEditContactModel* model, bool snapshot, QWidget* parent)
    : QWidget(parent), model_(model)
{
    // The view becomes the model's QObject parent, so the model is deleted with it and a reference
    // from model() must not outlive the page.
    model_->setParent(this);
    auto* page = new SettingsPage(this, snapshot);
    auto* title = new SettingsTitle(model_->title(), std::nullopt, true);
    connect(title, &SettingsTitle::back, model_, &AddEditContactModel::back);
    page->content()->addWidget(title);
    auto* panel = new Panel(20, 14);
    QVBoxLayout* stack = panel->stack();
    stack->addWidget(new FieldLabel(QStringLiteral("Name")));
    name_ = new InputField(QStringLiteral("e.g. Treasury wallet"));
    name_->setObjectName(QStringLiteral("name"));
    stack->addWidget(name_);
    stack->addWidget(new FieldLabel(QStringLiteral("Wallet Address")));
    auto* row = new QHBoxLayout;
    address_ = new InputField(QStringLiteral("Enter or paste an address"));
    address_->setObjectName(QStringLiteral("address"));
    // The address face: "0x" before a digit never reads as a times sign.
    address_->edit()->setFont(Theme::addressFont(14));
    row->addWidget(address_, 1);
    paste_ = new Button(QStringLiteral("Paste"), Button::Kind::small);
    paste_->setObjectName(QStringLiteral("paste"));
    paste_->setSymbol(QStringLiteral("doc.on.clipboard"));
    row->addWidget(paste_, 0, Qt::AlignVCenter);
    stack->addLayout(row);
    auto* badgeRow = new QHBoxLayout;
    badge_ = new Badge(QString(), Theme::orange());
    badge_->setObjectName(QStringLiteral("detected"));
    badgeRow->addWidget(badge_);
    badgeRow->addStretch(1);
    stack->addLayout(badgeRow);
    save_ = new Button(QString(), Button::Kind::primary);
    save_->setObjectName(QStringLiteral("save"));
    stack->addWidget(save_);
    page->content()->addWidget(panel);

    connect(name_, &InputField::textChanged, model_, &AddEditContactModel::setName);
    connect(address_, &InputField::textChanged, model_, &AddEditContactModel::setAddress);
    // The clipboard is read at the moment of the click, not while the page is built.
    connect(paste_, &QAbstractButton::clicked, model_, [this] { model_->paste(SecretClipboard::text()); });
    connect(save_, &QAbstractButton::clicked, model_, &AddEditContactModel::save);
    connect(model_, &AddEditContactModel::changed, this, &AddEditContactView::render);
    // Gives the form a complete first state even if load() changes nothing.
    render();
    model_->load();
}

void AddEditContactView::render()
{
    // Writes only on a difference, so a field that already holds the model's text is left alone
    // while the user types, and a name the model cut from 53 to 50 characters is put back
    // shortened.
    if (name_->text() != model_->name()) name_->setText(model_->name());
    if (address_->text() != model_->address()) address_->setText(model_->address());
    const QString badge = model_->detectedBadge();
    badge_->setText(badge);
    badge_->setVisible(!badge.isEmpty());
    save_->setText(model_->saveTitle());
    save_->setEnabled(model_->canSave());
}

} // namespace kovra
