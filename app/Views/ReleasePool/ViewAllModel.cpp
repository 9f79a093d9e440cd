/*
 * Holds one page of a history and turns it into the texts a table shows. A load asks the fetch
 * function for the page on a worker, and its answer goes through apply(), which replaces the rows,
 * the total and the page count together. Paging moves the page number first and then loads, so
 * page, rows and footer agree once the answer is in. Views follow through changed() and read the
 * state back.
 */
#include "Views/ReleasePool/ViewAllModel.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "Encoding/JS.hpp"
#include "Encoding/Units.hpp"
#include "Views/ReleasePool/ReleasePoolModel.hpp"

namespace kovra {

ViewAllModel::ViewAllModel(QString title, HistoryColumns::Columns columns, Fetch fetch, QObject* parent)
    : QObject(parent), title_(std::move(title)), columns_(std::move(columns)), fetch_(std::move(fetch)), task_(this)
{
}

void ViewAllModel::load()
{
    loading_ = true;
    error_.reset();
    emit changed();
    // Page and fetch function are copied into locals, so the worker reads nothing from the model.
    const int page = page_;
    Fetch fetch = fetch_;
    task_.run(
        QString::number(page), [fetch, page] { return fetch(page, pageSize); },
        [this](Json answer) {
            apply(answer);
            loading_ = false;
            emit changed();
        },
        [this](std::exception_ptr failure) {
            error_ = tesmoSentence(failure, failed);
            // Total and page count survive a failure: if page 2 of 3 fails, the footer stays and
            // Previous and Next work again.
            rows_.clear();
            loading_ = false;
            emit changed();
        });
}

void ViewAllModel::next()
{
    // Refuses while a load runs, so quick presses cannot skip pages.
    if (!canGoOn()) return;
    page_ = std::min(page_ + 1, lastPage_);
    load();
}

void ViewAllModel::previous()
{
    if (!canGoBack()) return;
    page_ = std::max(page_ - 1, 1);
    load();
}

void ViewAllModel::show(int page, const Json& answer)
{
    // Cancelled first, so that a load still running does not replace what is published here.
    task_.cancel();
    page_ = page;
    apply(answer);
    error_.reset();
    loading_ = false;
    emit changed();
}

void ViewAllModel::showError(QString error)
{
    task_.cancel();
    error_ = std::move(error);
    rows_.clear();
    loading_ = false;
    emit changed();
}

void ViewAllModel::apply(const Json& answer)
{
    rows_.clear();
    const Json* data = answer.isObject() ? answer.find("data") : nullptr;
    // A row that is not an object becomes an empty one, so renderers are always given an object
    // and the row count stays as sent.
    if (data && data->array())
        for (const Json& row : *data->array()) rows_.push_back(row.isObject() ? row : Json::emptyObject());
    const Json* meta = answer.isObject() ? answer.find("meta") : nullptr;
    if (meta && !meta->isObject()) meta = nullptr;
    static const Json zero(0), one(1);
    total_ = JS::number(JS::coalesce({meta ? meta->find("total") : nullptr, &zero}));
    // A page count that is not a whole number within reach reads as one page.
    const double last = std::trunc(JS::number(JS::coalesce({meta ? meta->find("last_page") : nullptr, &one})));
    // The range is tested before the cast, since converting a double outside int is undefined. 3.9
    // gives 3; 0 gives 1.
    lastPage_ = std::isfinite(last) && last >= 1 && last <= std::numeric_limits<int>::max() ? static_cast<int>(last) : 1;
}

QStringList ViewAllModel::headers() const
{
    QStringList out;
    for (const auto& column : columns_) out << column.header;
    return out;
}

QStringList ViewAllModel::cells(std::size_t row) const
{
    QStringList out;
    if (row >= rows_.size()) return out;
    for (const auto& column : columns_) out << QString::fromStdString(column.render(rows_[row]));
    return out;
}

std::optional<QString> ViewAllModel::note() const
{
    // Loading goes first because the previous page's rows are still held during a load.
    if (loading_) return QStringLiteral("Loading…");
    if (error_) return error_;
    if (rows_.empty()) return QStringLiteral("No records.");
    return std::nullopt;
}

QString ViewAllModel::footer() const
{
    return QStringLiteral("Page %1 of %2 · %3 total")
        .arg(page_)
        .arg(lastPage_)
        .arg(QString::fromStdString(Units::jsString(total_)));
}

} // namespace kovra
