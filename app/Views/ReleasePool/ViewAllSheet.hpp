#pragma once
// The paged history sheet: a title with its close button, a body of 420 points holding the table
// or a note (loading, failure with Retry, no records), and a footer with the page and the paging
// buttons when there is more than one page. Renders its model; closing asks the modal host.
#include <functional>
#include <optional>

#include <QWidget>

#include "Views/ReleasePool/HistoryColumns.hpp"

class QGridLayout;
class QLabel;
class QStackedLayout;

namespace kovra {

class AppSheet;
class Button;
class RPSymbolButton;
class ViewAllModel;

class ViewAllSheet : public QWidget {
    Q_OBJECT
public:
    // Takes the model as its child; its owner starts the first load.
    explicit ViewAllSheet(ViewAllModel* model, QWidget* parent = nullptr);

    ViewAllModel& model() const { return *model_; }
    QLabel* note() const { return note_; }
    Button* retryButton() const { return retry_; }
    QLabel* footer() const { return footerText_; }
    Button* previousButton() const { return previous_; }
    Button* nextButton() const { return next_; }
    RPSymbolButton* closeButton() const { return close_; }
    // The table's cells as shown, row by row (the header row first).
    QList<QStringList> shownRows() const;

    // Keeps `sheet` on the history `kind` names (a fresh sheet, loading, when the kind changes) and
    // dismisses it when there is none; `history` hands out the model for a kind.
    static void sync(AppSheet* sheet, const QString& sheetId, std::optional<ViewAllKind> kind,
                     const std::function<ViewAllModel*(ViewAllKind)>& history);

private:
    void render();

    ViewAllModel* model_;
    RPSymbolButton* close_;
    QStackedLayout* body_;
    QWidget* notePage_;
    QLabel* note_;
    Button* retry_;
    QWidget* table_;
    QGridLayout* grid_;
    QWidget* footerBox_;
    QLabel* footerText_;
    Button* previous_;
    Button* next_;
};

} // namespace kovra
