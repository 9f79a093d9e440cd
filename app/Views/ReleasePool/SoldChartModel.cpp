/*
 * Holds what the sold chart shows and tells its view through `changed`. A load marks the state as
 * loading, asks the client under the current key and ends in `show` or `showError`, which replace
 * the series and dates together. Changes to the lines raise the revision; moving the pointer just
 * emits the signal, which lets the canvas keep its drawn lines.
 */
#include "Views/ReleasePool/SoldChartModel.hpp"

#include <algorithm>
#include <utility>

#include "Encoding/Units.hpp"
#include "Kit/ChartGeometry.hpp"
#include "Kit/Theme.hpp"
#include "Views/ReleasePool/ReleasePoolHost.hpp"
#include "Views/ReleasePool/ReleasePoolModel.hpp"

namespace kovra {

SoldChartModel::SoldChartModel(ReleasePoolHost& host, std::optional<std::string> address, QString heading,
                               QObject* parent)
    : QObject(parent), host_(&host), address_(std::move(address)), heading_(std::move(heading)), task_(this)
{
}

QString SoldChartModel::key() const { return range_ + "|" + QString::fromStdString(address_.value_or("")); }

void SoldChartModel::load()
{
    loading_ = true;
    error_.reset();
    emit changed();
    // The host is held weakly and may be gone; a missing host and a missing client both end in the
    // same failure sentence.
    std::shared_ptr<TesmoClient> client = host_ ? host_->tesmo() : nullptr;
    if (!client) {
        showError(failed);
        return;
    }
    // The request works on copies of the client, range and address, so it does not read the
    // model's fields, which may change while it runs.
    const std::string range = range_.toStdString();
    const std::optional<std::string> address = address_;
    // A new key cancels the older request and drops its answer, whatever it is.
    task_.run(
        key(),
        [client, range, address] {
            return address ? client->chartSeries(range, *address) : client->chartSeries(range);
        },
        [this](TesmoClient::ChartSeries answer) { show(answer); },
        [this](std::exception_ptr failure) { showError(tesmoSentence(failure, failed)); });
}

void SoldChartModel::setRange(const QString& range)
{
    if (range == range_) return;
    range_ = range;
    load();
}

void SoldChartModel::setTab(const QString& tab)
{
    if (tab == tab_) return;
    tab_ = tab;
    ++revision_;
    emit changed();
}

void SoldChartModel::show(const TesmoClient::ChartSeries& answer)
{
    // Also called directly with an answer, in which case a load still under way must not replace
    // it later.
    task_.cancel();
    const Json* data = answer.data ? &*answer.data : nullptr;
    series_ = TesmoData::series(data, answer.keys);
    dates_ = TesmoData::dates(data);
    loading_ = false;
    ++revision_;
    emit changed();
}

void SoldChartModel::showError(QString error)
{
    task_.cancel();
    error_ = std::move(error);
    // The old lines go with the failure, so nothing of an earlier range is left for the read-out
    // or the axes.
    series_.clear();
    dates_.clear();
    loading_ = false;
    ++revision_;
    emit changed();
}

std::optional<SoldChartModel::Note> SoldChartModel::note() const
{
    // Loading comes first: before the first answer the dates are empty too, and would otherwise
    // read as "No data for this range."
    if (loading_) return Note{QStringLiteral("Loading chart…"), false};
    if (error_) return Note{*error_, true};
    if (dates_.empty()) return Note{QStringLiteral("No data for this range."), false};
    return std::nullopt;
}

double SoldChartModel::maximum() const
{
    double top = 0;
    for (const auto& line : visible())
        for (double value : line.values) top = std::max(top, value);
    return top;
}

void SoldChartModel::hoverAt(double x, double width)
{
    const auto index = ChartGeometry::hoverIndex(x, width, dates_.size());
    // Moves within the same date stop here, which spares a repaint for each pixel.
    if (!index || index == hover_) return;
    hover_ = index;
    emit changed();
}

void SoldChartModel::endHover()
{
    if (!hover_) return;
    hover_.reset();
    emit changed();
}

std::optional<SoldChartModel::ReadOut> SoldChartModel::readOut() const
{
    // The hovered index survives a new load, so it may lie past the new dates: index 29 with 7
    // dates gives no read-out.
    if (!hover_ || *hover_ >= dates_.size()) return std::nullopt;
    ReadOut out;
    out.index = *hover_;
    out.date = QString::fromStdString(dates_[*hover_]);
    out.leading = ChartGeometry::readOutLeading(*hover_, dates_.size());
    for (const auto& line : visible()) {
        // A series shorter than the dates has no value here and gets no row.
        if (*hover_ >= line.values.size()) continue;
        out.rows.push_back({colour(line.dex), QString::fromStdString(TesmoData::dexLabel(line.dex) + ": " +
                                                                     Units::jsString(line.values[*hover_]))});
    }
    return out;
}

QColor SoldChartModel::colour(const std::string& dex) { return Theme::Pool::rgb(TesmoData::dexColor(dex, 0)); }

QString SoldChartModel::tabLabel(std::string_view tab)
{
    return tab == "ALL" ? QStringLiteral("All") : QString::fromStdString(TesmoData::dexLabel(tab));
}

} // namespace kovra
