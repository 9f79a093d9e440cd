#pragma once
// The state of the release-pool overview: the programme's phases and summary, each request's
// failure sentence, the loading flag and which sheet is open. A load asks for the phases and the
// summary side by side on workers and applies them phases first, whichever answers first; a
// newer load (refresh, Retry) drops what an older one still delivers. Earlier figures stay on
// show while a load runs. Main thread only.
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "App/KeyedTask.hpp"
#include "Encoding/Json.hpp"
#include "Tesmo/TesmoData.hpp"
#include "Views/ReleasePool/HistoryColumns.hpp"
#include "Views/ReleasePool/ReleasePoolHost.hpp"
#include "Views/ReleasePool/ReleasePoolTexts.hpp"

namespace kovra {

class ReleasePoolHost;
class ViewAllModel;

class ReleasePoolModel : public QObject {
    Q_OBJECT
public:
    explicit ReleasePoolModel(ReleasePoolHost& host, QObject* parent = nullptr);

    // Starts a load; what an earlier one still delivers is dropped.
    void load();
    // Publishes answers as a finished load does (pictures, benchmarks).
    void show(std::optional<std::vector<TesmoData::Phase>> phases, std::optional<Json> summary);

    bool loading() const { return loading_; }
    const std::optional<std::vector<TesmoData::Phase>>& phases() const { return phases_; }
    const std::optional<Json>& summary() const { return summary_; }
    const std::optional<QString>& phasesError() const { return phasesError_; }
    const std::optional<QString>& summaryError() const { return summaryError_; }
    // Placeholders stand while no phase list has arrived and no failure is shown.
    bool showsSkeletons() const { return !phases_ && !phasesError_; }
    const Json* summaryValue() const { return summary_ ? &*summary_ : nullptr; }

    // What the right-hand card shows above its totals. A summary that was never read is not a
    // programme without sales: while none has arrived the pie waits, and after a failure the
    // error takes its place. A later failure keeps the last read summary on show.
    enum class SummaryArea {
        pie,         // a summary has been read: its pie, or its "No sales data yet."
        placeholder, // none read yet, a read runs
        error,       // none read, and the last read failed
    };
    SummaryArea summaryArea() const;

    ReleasePoolTexts::Progress progress() const { return ReleasePoolTexts::progress(summaryValue()); }
    ReleasePoolTexts::Totals totals() const { return ReleasePoolTexts::totals(summaryValue()); }

    // Header navigation: only while the wallet is unlocked.
    void back();
    void openMyStakes();
    void openMarket();

    bool showInfo() const { return showInfo_; }
    void setShowInfo(bool show);
    const std::optional<ViewAllKind>& viewAll() const { return viewAll_; }
    void setViewAll(std::optional<ViewAllKind> kind);

    // The history sheet's model for a kind: staked gives everybody's stakes, any other kind
    // everybody's sales. Not loaded yet.
    ViewAllModel* history(ViewAllKind kind) const;

    ReleasePoolHost* host() const { return host_; }

signals:
    void changed();
    // The phase list or its failure changed (the phase area is built anew only then).
    void phasesChanged();

private:
    void applyPhases();
    void finishIfDone();

    QPointer<ReleasePoolHost> host_;
    KeyedTask phasesTask_;
    KeyedTask summaryTask_;

    // This load's outcomes, held until they can be applied in order.
    struct Outcome {
        bool arrived = false;
        std::optional<Json> data;
        QString error;
    };
    Outcome phaseOutcome_;
    Outcome summaryOutcome_;
    bool phasesApplied_ = false;

    bool loading_ = true;
    std::optional<std::vector<TesmoData::Phase>> phases_;
    std::optional<Json> summary_;
    std::optional<QString> phasesError_;
    std::optional<QString> summaryError_;
    bool showInfo_ = false;
    std::optional<ViewAllKind> viewAll_;
};

// The user's sentence of a programme failure: its UlvarAPIError's message when that is not empty,
// else `fallback`.
QString tesmoSentence(const std::exception_ptr& failure, const char* fallback);

} // namespace kovra
