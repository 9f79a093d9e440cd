#pragma once
// The sold chart's state: the chosen range and exchange tab, the series and dates of the last
// good load, loading, the failure sentence and the date under the pointer. A load is keyed by
// range + "|" + address: choosing another range drops whatever an older request still delivers,
// data and errors alike, so a range button never shows another range's data. A tab only narrows
// what is drawn. It also gives the chart's figures (axes, read-out) so the view only paints.
// Main thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

#include "App/KeyedTask.hpp"
#include "Tesmo/TesmoClient.hpp"
#include "Tesmo/TesmoData.hpp"

namespace kovra {

class ReleasePoolHost;

class SoldChartModel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* failed = "Failed to load chart.";

    // Without an address the programme-wide chart.
    SoldChartModel(ReleasePoolHost& host, std::optional<std::string> address, QString heading = "Total Ulvar Sold",
                   QObject* parent = nullptr);

    // Loads the current range.
    void load();
    // Another range loads it; the range already chosen changes nothing.
    void setRange(const QString& range);
    void setTab(const QString& tab);
    // Publishes an answer as a finished load does (pictures, benchmarks).
    void show(const TesmoClient::ChartSeries& answer);
    void showError(QString error);

    const QString& heading() const { return heading_; }
    const QString& range() const { return range_; }
    const QString& tab() const { return tab_; }
    // The key of the last load: range + "|" + address.
    QString key() const;
    bool loading() const { return loading_; }
    const std::optional<QString>& error() const { return error_; }
    const std::vector<TesmoData::Series>& series() const { return series_; }
    const std::vector<std::string>& dates() const { return dates_; }

    // The note in place of the chart and its colour, or none while the chart shows.
    struct Note {
        QString text;
        bool failure = false;
    };
    std::optional<Note> note() const;

    // What is drawn: the tab's series in answer order.
    std::vector<TesmoData::Series> visible() const { return TesmoData::visible(series_, tab_.toStdString()); }
    // The top of the y axis' values drawn.
    double maximum() const;
    // Changes whenever what is drawn changes, but not with the pointer: a view may keep its
    // drawing of the lines while only the read-out moves.
    uint64_t revision() const { return revision_; }

    // The pointer over the plot, `x` points right of its left edge over a plot `width` wide.
    void hoverAt(double x, double width);
    void endHover();
    const std::optional<std::size_t>& hover() const { return hover_; }

    struct ReadOutRow {
        QColor colour;
        QString text; // "Raydium: 1250.5"
    };
    struct ReadOut {
        std::size_t index = 0;
        QString date;
        std::vector<ReadOutRow> rows;
        bool leading = false; // hangs on the rule's left side
    };
    // The read-out while the pointer is over a date.
    std::optional<ReadOut> readOut() const;

    static QColor colour(const std::string& dex);
    // The tab's label: "All" for ALL, else the exchange's name.
    static QString tabLabel(std::string_view tab);

signals:
    void changed();

private:
    QPointer<ReleasePoolHost> host_;
    std::optional<std::string> address_;
    QString heading_;
    KeyedTask task_;

    QString range_ = QString::fromUtf8(TesmoData::defaultRange.data(), TesmoData::defaultRange.size());
    QString tab_ = "ALL";
    std::vector<TesmoData::Series> series_;
    std::vector<std::string> dates_;
    bool loading_ = true;
    std::optional<QString> error_;
    std::optional<std::size_t> hover_;
    uint64_t revision_ = 0;
};

} // namespace kovra
