/*
 * Keeps the current path with its state, and a bounded stack of those left behind. go() resolves a
 * request, stacks the current entry unless replacing, then signals; back() restores the last entry
 * without resolving it again.
 */
#include "App/RouteNavigator.hpp"

#include "Routing/Routes.hpp"

namespace kovra {

RouteNavigator::RouteNavigator(QObject* parent) : QObject(parent) {}

QString RouteNavigator::basePath() const
{
    auto mark = path_.indexOf(QLatin1Char('#'));
    return mark < 0 ? path_ : path_.left(mark);
}

QString RouteNavigator::hash() const
{
    auto mark = path_.indexOf(QLatin1Char('#'));
    return mark < 0 ? QString() : path_.mid(mark);
}

QString RouteNavigator::resolve(const QString& request)
{
    return QString::fromStdString(Routes::resolve(request.toStdString()));
}

void RouteNavigator::go(const QString& request, bool replace, const QVariantMap& state)
{
    auto resolved = resolve(request);
    if (!replace && !path_.isEmpty()) history_.append({path_, routeState_});
    // The oldest entry goes first: the 101st entry pushes out the first, leaving 100.
    if (history_.size() > historyLimit) history_.removeFirst();
    routeState_ = state;
    path_ = resolved;
    emit pathChanged();
}

void RouteNavigator::back()
{
    if (history_.isEmpty()) return;
    auto entry = history_.takeLast();
    path_ = entry.path;
    routeState_ = entry.state;
    emit pathChanged();
}

} // namespace kovra
