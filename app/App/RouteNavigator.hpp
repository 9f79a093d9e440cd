#pragma once
// The main window's one route path, its hand-off state and the back stack. Every navigation goes
// through go(), which accepts only known routes (see Routes::resolve).
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace kovra {

class RouteNavigator : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QString path;
        QVariantMap state;
    };
    static constexpr int historyLimit = 100;

    explicit RouteNavigator(QObject* parent = nullptr);

    QString path() const { return path_; }
    QVariantMap routeState() const { return routeState_; }
    const QList<Entry>& history() const { return history_; }
    // The path up to its first "#", and the "#" part itself ("" without one).
    QString basePath() const;
    QString hash() const;

    static QString resolve(const QString& request);

    void go(const QString& request, bool replace = false, const QVariantMap& state = {});
    // Back to the previous entry as it was recorded; nothing when the history is empty.
    void back();

signals:
    // Emitted on every navigation, also when the path stays the same.
    void pathChanged();

private:
    QString path_ = QStringLiteral("/vantri");
    QVariantMap routeState_;
    QList<Entry> history_;
};

} // namespace kovra
