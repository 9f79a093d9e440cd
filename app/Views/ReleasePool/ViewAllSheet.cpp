/*
 * Draws the paged history and feeds button presses back to its model. The constructor builds the
 * fixed frame once: header, a body that shows either a note or the table, and footer. Presses go
 * to the model's own load and paging methods, the model answers with changed(), and render() then
 * refills the frame from its state. No paging state is kept here, so the view cannot disagree with
 * the model. sync() ties the sheet to the history kind its caller wants, creating model and view
 * together when the sheet is presented.
 */
#include "Views/ReleasePool/ViewAllSheet.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/RPKit.hpp"
#include "Kit/Theme.hpp"
#include "Views/ReleasePool/ViewAllModel.hpp"

namespace kovra {

ViewAllSheet::ViewAllSheet(ViewAllModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("viewAllSheet"));
    // The model is deleted along with this widget, so it must not be handed to another sheet that
    // may outlive this one.
    model_->setParent(this);
    setFixedWidth(Theme::ipx(720));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    const int pad = Theme::ipx(20);
    header->setContentsMargins(pad, pad, pad, pad);
    header->addWidget(makeLabel(model_->title(), Theme::font(18, Theme::Weight::bold), Theme::textPrimary(), this));
    header->addStretch(1);
    close_ = new RPSymbolButton(QStringLiteral("xmark"), 14, false, QStringLiteral("Close"), this);
    header->addWidget(close_);
    column->addLayout(header);
    column->addWidget(makeRule(Theme::border(), this));

    auto* body = new QWidget(this);
    // The height is fixed so that the sheet keeps its size when the body changes between note and
    // table.
    body->setFixedHeight(Theme::ipx(420));
    body_ = new QStackedLayout(body);
    notePage_ = new QWidget(body);
    auto* noteColumn = new QVBoxLayout(notePage_);
    noteColumn->addStretch(1);
    note_ = makeLabel({}, Theme::font(13), Theme::textSecondary(), notePage_);
    note_->setAlignment(Qt::AlignCenter);
    note_->setWordWrap(true);
    noteColumn->addWidget(note_);
    retry_ = new Button(QStringLiteral("Retry"), Button::Kind::small, notePage_);
    retry_->setSmallStyle(false, false);
    noteColumn->addWidget(retry_, 0, Qt::AlignHCenter);
    noteColumn->addStretch(1);
    // The note page goes in first and takes index 0; the scroll area added below takes index 1,
    // which render() selects by number. Another page added between them would break that.
    body_->addWidget(notePage_);

    auto* scroll = new QScrollArea(body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Created without a parent because the scroll area takes ownership in setWidget() below.
    table_ = new QWidget;
    grid_ = new QGridLayout(table_);
    grid_->setContentsMargins(pad, 0, pad, 0);
    grid_->setHorizontalSpacing(Theme::ipx(18));
    grid_->setVerticalSpacing(0);
    grid_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    scroll->setWidget(table_);
    body_->addWidget(scroll);
    column->addWidget(body);

    footerBox_ = new QWidget(this);
    auto* footerColumn = new QVBoxLayout(footerBox_);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    footerColumn->setSpacing(0);
    footerColumn->addWidget(makeRule(Theme::border(), footerBox_));
    auto* footer = new QHBoxLayout;
    const int footerPad = Theme::ipx(16);
    footer->setContentsMargins(footerPad, footerPad, footerPad, footerPad);
    footerText_ = makeLabel({}, Theme::font(12.5), Theme::textSecondary(), footerBox_);
    footer->addWidget(footerText_);
    footer->addStretch(1);
    previous_ = new Button(QStringLiteral("Previous"), Button::Kind::small, footerBox_);
    previous_->setSmallStyle(false, false);
    next_ = new Button(QStringLiteral("Next"), Button::Kind::small, footerBox_);
    next_->setSmallStyle(false, false);
    footer->addWidget(previous_);
    footer->addWidget(next_);
    footerColumn->addLayout(footer);
    column->addWidget(footerBox_);

    connect(close_, &QAbstractButton::clicked, this, [this] { ModalHost::dismissFrom(this); });
    connect(retry_, &QAbstractButton::clicked, model_, &ViewAllModel::load);
    connect(previous_, &QAbstractButton::clicked, model_, &ViewAllModel::previous);
    connect(next_, &QAbstractButton::clicked, model_, &ViewAllModel::next);
    connect(model_, &ViewAllModel::changed, this, &ViewAllSheet::render);
    // Drawn once by hand, as no signal has arrived yet. A new model counts as loading, so the
    // sheet opens on the loading note instead of an empty table.
    render();
}

void ViewAllSheet::render()
{
    const ViewAllModel& m = *model_;
    // The table is left as it was while a note shows, so it may still hold the cells of the
    // previous page, hidden behind the note page.
    if (const auto note = m.note()) {
        note_->setText(*note);
        // Error colour and Retry share one condition, which leaves out loading because note() then
        // gives the loading text even if an error were set.
        setLabelColour(note_, m.error() && !m.loading() ? Theme::Pool::errorText() : Theme::textSecondary());
        retry_->setVisible(m.error() && !m.loading());
        body_->setCurrentWidget(notePage_);
    } else {
        // The grid is rebuilt from nothing for each page, since pages can differ in their number
        // of rows.
        clearLayout(grid_);
        const QStringList headers = m.headers();
        for (int c = 0; c < headers.size(); ++c) {
            auto* label = makeLabel(headers[c], Theme::font(11.5, Theme::Weight::semibold), Theme::textSecondary(), table_);
            label->setContentsMargins(0, Theme::ipx(10), 0, Theme::ipx(10));
            grid_->addWidget(label, 0, c);
        }
        int line = 1;
        for (std::size_t r = 0; r < m.rows().size(); ++r) {
            grid_->addWidget(makeRule(Theme::border(), table_), line++, 0, 1, static_cast<int>(headers.size()));
            const QStringList cells = m.cells(r);
            for (int c = 0; c < cells.size(); ++c) {
                // Addresses and hashes in the fixed-pitch face: the text face draws the "x" of
                // "0x3c…" as a multiplication sign between digits.
                const bool hex = cells[c].startsWith(QStringLiteral("0x"));
                auto* label = makeLabel(cells[c], hex ? Theme::monoFont(12.5) : Theme::font(13), Theme::textPrimary(), table_);
                label->setContentsMargins(0, Theme::ipx(10), 0, Theme::ipx(10));
                grid_->addWidget(label, line, c);
            }
            ++line;
        }
        grid_->setColumnStretch(static_cast<int>(headers.size()), 1);
        body_->setCurrentIndex(1);
    }
    // The footer is refreshed for notes too. During a load it stays visible with both buttons
    // disabled, and after a failure it still lets the user move to another page.
    footerBox_->setVisible(m.showsFooter());
    footerText_->setText(m.footer());
    previous_->setEnabled(m.canGoBack());
    next_->setEnabled(m.canGoOn());
}

QList<QStringList> ViewAllSheet::shownRows() const
{
    QList<QStringList> rows;
    // Needed because the grid keeps its old labels while the note covers it.
    if (body_->currentWidget() == notePage_) return rows;
    // A QGridLayout does not shrink its row count when items are removed, so after a long page a
    // short one leaves empty lines at the end. Lines without a label, those included, give no
    // cells and are skipped.
    for (int r = 0; r < grid_->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid_->columnCount(); ++c) {
            QLayoutItem* item = grid_->itemAtPosition(r, c);
            auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
            if (label) cells << label->text();
        }
        if (!cells.isEmpty()) rows << cells;
    }
    return rows;
}

// Can be called repeatedly: when the sheet is already presented for this kind nothing happens, so
// the page the user has reached is kept.
void ViewAllSheet::sync(AppSheet* sheet, const QString& sheetId, std::optional<ViewAllKind> kind,
                        const std::function<ViewAllModel*(ViewAllKind)>& history)
{
    if (kind) {
        // The kind is part of the id, so a change of kind no longer matches the presented sheet
        // and leads to a new view and model.
        const QString id = sheetId + ":" + rawValue(*kind);
        if (!sheet->isPresented() || sheet->id() != id) {
            const ViewAllKind shown = *kind;
            sheet->setId(id);
            // The builder holds copies of the kind and of the function, so it does not depend on
            // this call's arguments if it runs later.
            sheet->present([history, shown]() -> QWidget* {
                ViewAllModel* model = history(shown);
                auto* view = new ViewAllSheet(model);
                // Loaded only after the view exists and is connected, so the view hears every
                // change of the load.
                model->load();
                return view;
            });
        }
    } else if (sheet->isPresented()) {
        sheet->dismiss();
    }
}

} // namespace kovra
