/*
 * Builds a navigation card beside a page column and keeps the card's highlighted entry in step
 * with the route. A click on an entry only asks the model to navigate; the highlight moves when
 * the model next emits changed and a derived view's refresh() turns the path into an entry id.
 * That id is the link between the parts: the constructor stores it as each row's object name, and
 * the highlight and badge calls find their rows by it. The page column is independent of this,
 * since setContent() swaps the page without touching the highlight.
 */
#include "Kit/SectionLayout.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "App/FrameModel.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

SectionLayout::SectionLayout(FrameModel& model, const QString& title, const QList<Section>& sections,
                             double contentWidth, double navWidth, double gap, QWidget* parent)
    : QWidget(parent), model_(model)
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(Theme::ipx(32), Theme::ipx(44), Theme::ipx(32), Theme::ipx(24));
    outer->setSpacing(0);

    auto* body = new QWidget(this);
    // The body stops growing at the sum of its three parts: with 250, 20 and 760 points that is
    // 1030 points before zoom.
    body->setMaximumWidth(Theme::ipx(navWidth + gap + contentWidth));
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Theme::ipx(gap));

    auto* card = new GlassFrame(16, true, 18, 18, body);
    card->setFixedWidth(Theme::ipx(navWidth));
    card->stack()->addWidget(makeLabel(title, Theme::font(20, Theme::Weight::bold), Theme::textPrimary(), card));
    for (const auto& section : sections) {
        auto* group = new QVBoxLayout;
        group->setSpacing(Theme::ipx(6));
        group->addWidget(makeLabel(section.title.toUpper(), Theme::font(11, Theme::Weight::semibold),
                                   Theme::textSecondary(), card));
        for (const auto& item : section.items) {
            auto* entry = new NavRow(item.icon, item.label, NavRow::Size::section, card);
            entry->setObjectName(item.id);
            // The path is captured by value because `sections` is only borrowed for the
            // constructor, while the click can come at any time later.
            connect(entry, &QAbstractButton::clicked, this, [this, path = item.path] { model_.navigate(path); });
            group->addWidget(entry);
            rows_.append(entry);
        }
        card->stack()->addLayout(group);
    }
    auto* navColumn = new QVBoxLayout;
    navColumn->addWidget(card);
    // The stretch takes up the spare height, so the card keeps its natural height at the top
    // instead of growing with the window.
    navColumn->addStretch(1);
    row->addLayout(navColumn);

    auto* page = new QWidget(body);
    page->setMaximumWidth(Theme::ipx(contentWidth));
    page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column_ = new QVBoxLayout(page);
    column_->setContentsMargins(0, 0, 0, 0);
    row->addWidget(page, 1);

    outer->addStretch(1);
    // With 1000 against 1 on each side, the body gets nearly all the width until it reaches its
    // maximum; what is left is then split evenly, which centres it.
    outer->addWidget(body, 1000);
    outer->addStretch(1);
}

void SectionLayout::setActiveId(const QString& id)
{
    activeId_ = id;
    for (auto* row : rows_) row->setSelected(row->objectName() == id);
}

void SectionLayout::setBadge(const QString& id, const std::optional<NavRow::Badge>& badge)
{
    // An id without an entry is ignored, so a caller need not check first.
    if (auto* entry = row(id)) entry->setBadge(badge);
}

// Looks the entry up by the id stored as its object name; with duplicate ids the first one added
// wins. Callers must expect null for an unknown id.
NavRow* SectionLayout::row(const QString& id) const
{
    for (auto* entry : rows_)
        if (entry->objectName() == id) return entry;
    return nullptr;
}

void SectionLayout::setContent(QWidget* page)
{
    // The pointer is a QPointer, so a page already deleted elsewhere reads as null here and is
    // skipped.
    if (content_) {
        column_->removeWidget(content_);
        // Deletion waits for the event loop, because the old page may still be running the handler
        // that led here. Hiding it now keeps it from showing beside the new page until then.
        content_->hide();
        content_->deleteLater();
    }
    content_ = page;
    // Null is allowed and leaves the column empty.
    if (page) {
        page->setParent(column_->parentWidget());
        column_->addWidget(page);
        // Changing a widget's parent hides it, so it has to be shown again.
        page->show();
    }
}

// The ids here must match those returned by activeId() and the "updates" id used by refresh(); a
// mismatch shows no error, the entry just gets no highlight or badge.
QList<SectionLayout::Section> SettingsLayoutView::sections()
{
    return {
        {"Wallet",
         {{"address-book", "Address Book", "/settings/address-book", "person.crop.rectangle.stack"},
          {"networks", "Networks", "/settings/networks", "water.waves"}}},
        {"Security",
         {{"private-key", "Show Private Key", "/settings/private-key", "key"},
          {"recovery-phrase", "Show Recovery Phrase", "/settings/recovery-phrase", "shield"}}},
        {"Rewards & Support",
         {{"rewards", "Rewards", "/settings/rewards", "gift"},
          {"rewards-eligibility", "Airdrop Eligibility", "/settings/rewards/eligibility", "sparkles"},
          {"rewards-kgen", "DAdi Rewards", "/settings/rewards/dadi", "trophy"},
          {"help", "Help Center", "/settings/help", "questionmark.circle"},
          {"live-fee-counter", "Live Fee Counter", "/settings/live-fee-counter", "dot.radiowaves.left.and.right"}}},
        {"Application", {{"updates", "App Updates", "/settings/updates", "arrow.down.circle"}}},
    };
}

QString SettingsLayoutView::activeId(const QString& path)
{
    // The first match wins, so a longer path must stand before its own beginning:
    // "/settings/rewards/eligibility" would otherwise stop at "/settings/rewards" and highlight
    // the wrong entry.
    static const std::pair<const char*, const char*> prefixes[] = {
        {"/settings/address-book", "address-book"},
        {"/settings/networks", "networks"},
        {"/settings/private-key", "private-key"},
        {"/settings/recovery-phrase", "recovery-phrase"},
        {"/settings/rewards/eligibility", "rewards-eligibility"},
        {"/settings/rewards/dadi", "rewards-kgen"},
        {"/settings/rewards", "rewards"},
        {"/settings/help", "help"},
        {"/settings/live-fee-counter", "live-fee-counter"},
        {"/settings/updates", "updates"},
    };
    for (const auto& [prefix, id] : prefixes)
        if (path.startsWith(QLatin1String(prefix))) return QLatin1String(id);
    // No entry has this id, so a path outside the table leaves the whole card without a highlight.
    return QStringLiteral("settings");
}

std::optional<NavRow::Badge> SettingsLayoutView::updateBadge(UpdateStatus status)
{
    if (status == UpdateStatus::downloaded) return NavRow::Badge{QStringLiteral("Ready"), Theme::green()};
    if (status == UpdateStatus::available) return NavRow::Badge{QStringLiteral("New"), Theme::orange()};
    return std::nullopt;
}

// sections() can be called for the base's argument because it is static and needs no finished
// object.
SettingsLayoutView::SettingsLayoutView(FrameModel& model, QWidget* parent)
    : SectionLayout(model, QStringLiteral("Settings"), sections(), 760, 250, 20, parent), frame_(model)
{
    connect(&model, &FrameModel::changed, this, &SettingsLayoutView::refresh);
    // The first state is read by hand, since the signal only reports later changes. The base has
    // built the rows by now.
    refresh();
}

void SettingsLayoutView::refresh()
{
    setActiveId(activeId(frame_.navigator().path()));
    setBadge(QStringLiteral("updates"), updateBadge(frame_.updateStatus()));
}

// Each path other than feedback counts as support, so unlike in the settings card one entry is
// always highlighted.
QString SupportLayoutView::activeId(const QString& path)
{
    return path.startsWith(QLatin1String("/vantri-support/feedback")) ? QStringLiteral("feedback")
                                                                       : QStringLiteral("support");
}

SupportLayoutView::SupportLayoutView(FrameModel& model, QWidget* parent)
    : SectionLayout(model, QStringLiteral("Vantri Support"),
                    {{"Channels",
                      {{"support", "Support", "/vantri-support/support", "lifepreserver"},
                       {"feedback", "Feedback", "/vantri-support/feedback", "text.bubble"}}}},
                    920, 250, 20, parent),
      frame_(model)
{
    connect(&model, &FrameModel::changed, this, &SupportLayoutView::refresh);
    refresh();
}

void SupportLayoutView::refresh()
{
    setActiveId(activeId(frame_.navigator().path()));
}

} // namespace kovra
