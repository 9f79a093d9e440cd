#pragma once
// The paged history sheet's state: one page of 20 rows of a programme history, its total and last
// page, loading and the failure sentence. Each page loads on a worker; the newest request wins,
// so an answer for a page the user has left (or for a Retry pressed twice) is dropped. A failed
// page can be loaded again with Retry, page 1 included. Main thread only.
#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "App/KeyedTask.hpp"
#include "Encoding/Json.hpp"
#include "Views/ReleasePool/HistoryColumns.hpp"

namespace kovra {

class ViewAllModel : public QObject {
    Q_OBJECT
public:
    static constexpr int pageSize = 20;
    static constexpr const char* failed = "Failed to load.";

    // Asks for one page (page, limit); blocking, run on a worker; throws on failure.
    using Fetch = std::function<Json(int64_t page, int64_t limit)>;

    ViewAllModel(QString title, HistoryColumns::Columns columns, Fetch fetch, QObject* parent = nullptr);

    // Loads the current page (page 1 at first); what an earlier load still delivers is dropped.
    void load();
    void next();
    void previous();
    // Publishes a page as a finished load does (pictures).
    void show(int page, const Json& answer);
    void showError(QString error);

    const QString& title() const { return title_; }
    const HistoryColumns::Columns& columns() const { return columns_; }
    QStringList headers() const;
    int page() const { return page_; }
    int lastPage() const { return lastPage_; }
    double total() const { return total_; }
    bool loading() const { return loading_; }
    const std::optional<QString>& error() const { return error_; }
    const std::vector<Json>& rows() const { return rows_; }
    // The cells of one row, column by column.
    QStringList cells(std::size_t row) const;

    // "Loading…", the failure, "No records." or none (the table shows).
    std::optional<QString> note() const;
    bool showsFooter() const { return lastPage_ > 1; }
    // "Page 2 of 3 · 57 total".
    QString footer() const;
    bool canGoBack() const { return page_ > 1 && !loading_; }
    bool canGoOn() const { return page_ < lastPage_ && !loading_; }

signals:
    void changed();

private:
    void apply(const Json& answer);

    QString title_;
    HistoryColumns::Columns columns_;
    Fetch fetch_;
    KeyedTask task_;

    int page_ = 1;
    std::vector<Json> rows_;
    double total_ = 0;
    int lastPage_ = 1;
    bool loading_ = true;
    std::optional<QString> error_;
};

} // namespace kovra
