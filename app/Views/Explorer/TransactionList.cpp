#include "Views/Explorer/TransactionList.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QtMath>
#include <QVBoxLayout>

#include "Kit/PageKit.hpp"
#include "Kit/RPKit.hpp"
#include "Kit/Theme.hpp"
#include "Views/Explorer/ExplorerKit.hpp"

namespace kovra {
namespace {

constexpr const char* headings[] = {"Action", "Pool", "Network", "DEX", "Status", "Date", "TX Link"};
constexpr double headingMinimum[] = {0, 0, 0, 0, 0, 180, 150};

// The 7-point status dot, as a picture the status label stands beside.
QLabel* dot(const QColor& colour, QWidget* parent)
{
    const double side = Theme::px(7);
    const qreal ratio = parent->devicePixelRatioF();
    QPixmap picture(QSize(qCeil(side * ratio), qCeil(side * ratio)));
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(0, 0, side, side));
    auto* label = new QLabel(parent);
    label->setPixmap(picture);
    return label;
}

} // namespace

TransactionList::TransactionList(const ExplorerTexts::Table& table, std::function<void(int64_t)> onPage,
                                 std::function<void(const QString&)> openLink, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(10));
    if (table.rows.empty()) {
        column->addWidget(emptyState({}, table.emptyMessage, this));
        return;
    }
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(Theme::ipx(16));
    grid->setVerticalSpacing(0);
    const int pad = Theme::ipx(10);
    for (int c = 0; c < 7; ++c) {
        auto* heading = makeLabel(QString::fromLatin1(headings[c]), Theme::font(11.5, Theme::Weight::semibold),
                                  Theme::textSecondary(), this);
        heading->setMinimumWidth(Theme::ipx(headingMinimum[c]));
        heading->setContentsMargins(0, pad, 0, pad);
        grid->addWidget(heading, 0, c);
    }
    int gridRow = 1;
    for (const ExplorerTexts::Row& row : table.rows) {
        grid->addWidget(dividerLine(this), gridRow++, 0, 1, 7);
        const QString cells[] = {row.action, row.pool, row.network, row.dex};
        for (int c = 0; c < 4; ++c) {
            auto* cell = makeLabel(cells[c], Theme::font(13), Theme::textPrimary(), this);
            cell->setContentsMargins(0, pad, 0, pad);
            grid->addWidget(cell, gridRow, c);
        }
        auto* status = new QWidget(this);
        auto* statusRow = new QHBoxLayout(status);
        statusRow->setContentsMargins(0, pad, 0, pad);
        statusRow->setSpacing(Theme::ipx(6));
        statusRow->addWidget(dot(QColor::fromRgb(row.statusColor), status));
        statusRow->addWidget(makeLabel(row.status, Theme::font(13), Theme::textPrimary(), status));
        statusRow->addStretch(1);
        grid->addWidget(status, gridRow, 4);
        auto* date = makeLabel(row.date, Theme::font(13), Theme::textPrimary(), this);
        date->setContentsMargins(0, pad, 0, pad);
        grid->addWidget(date, gridRow, 5);
        if (row.link.isEmpty()) {
            auto* none = makeLabel(row.linkLabel, Theme::font(13), Theme::textPrimary(), this);
            none->setContentsMargins(0, pad, 0, pad);
            grid->addWidget(none, gridRow, 6);
        } else {
            auto* link = new RPLinkButton(row.linkLabel + QStringLiteral(" \u2197"), this);
            link->setObjectName(QStringLiteral("txLink"));
            link->setToolTip(plainToolTip(row.link));
            const QString address = row.link;
            connect(link, &QAbstractButton::clicked, this, [openLink, address] { openLink(address); });
            grid->addWidget(link, gridRow, 6, Qt::AlignLeft | Qt::AlignVCenter);
        }
        ++gridRow;
    }
    for (int c = 0; c < 7; ++c) grid->setColumnStretch(c, 1);
    column->addLayout(grid);
    pager_ = new Pager(table.page, table.totalPages, std::move(onPage), this);
    column->addWidget(pager_);
}

TransactionSheet::TransactionSheet(const ExplorerTexts::Sheet& sheet, std::function<void(const QString&)> openLink,
                                   QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("explorerTransactionSheet"));
    setFixedWidth(Theme::ipx(480));
    auto* column = new QVBoxLayout(this);
    const int pad = Theme::ipx(24);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(Theme::ipx(14));
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(Theme::ipx(2));
    titles->addWidget(makeLabel(QStringLiteral("Transaction Detail"), Theme::font(18, Theme::Weight::bold),
                                Theme::textPrimary(), this));
    titles->addWidget(makeLabel(QStringLiteral("Duvorivad Explorer lookup"), Theme::font(12.5), Theme::textSecondary(), this));
    header->addLayout(titles);
    header->addStretch(1);
    auto* close = new RPSymbolButton(QStringLiteral("xmark"), 14, false, QStringLiteral("Close"), this);
    close_ = close;
    header->addWidget(close, 0, Qt::AlignVCenter);
    column->addLayout(header);
    auto* fields = new QVBoxLayout;
    fields->setSpacing(Theme::ipx(10));
    const struct {
        const char* label;
        QString value;
        bool fixedPitch;
    } rows[] = {
        {"Status", sheet.status, false},       {"Chain", sheet.chain, false},
        {"Action", sheet.action, false},       {"Submitted", sheet.submitted, false},
        {"Confirmed", sheet.confirmed, false}, {"Transaction Hash", sheet.hash, true},
    };
    for (const auto& row : rows) fields->addWidget(kovra::metric(QString::fromLatin1(row.label), row.value, this, row.fixedPitch));
    column->addLayout(fields);
    if (!sheet.link.isEmpty()) {
        auto* link = new RPLinkButton(QStringLiteral("Open transaction \u2197"), this);
        link_ = link;
        link->setToolTip(plainToolTip(sheet.link));
        const QString address = sheet.link;
        connect(link, &QAbstractButton::clicked, this, [openLink, address] { openLink(address); });
        column->addWidget(link, 0, Qt::AlignLeft);
    }
    connect(close, &QAbstractButton::clicked, this, &TransactionSheet::closed);
}

void TransactionSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::background());
}

} // namespace kovra
