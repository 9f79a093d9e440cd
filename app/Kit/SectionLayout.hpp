#pragma once
// The two-column frame of the settings and support pages: a navigation card listing the area's
// sections and entries, and the page of the current route beside it.
#include <optional>

#include <QList>
#include <QPointer>
#include <QWidget>

#include "App/UpdateStatus.hpp"
#include "Kit/NavRow.hpp"

class QHBoxLayout;
class QVBoxLayout;

namespace kovra {

class FrameModel;

class SectionLayout : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QString id;
        QString label;
        QString path;
        QString icon;
    };
    struct Section {
        QString title;
        QList<Item> items;
    };

    SectionLayout(FrameModel& model, const QString& title, const QList<Section>& sections, double contentWidth,
                  double navWidth = 250, double gap = 20, QWidget* parent = nullptr);

    // Highlights the entry with this id; an id that matches no entry highlights none.
    void setActiveId(const QString& id);
    QString activeId() const { return activeId_; }
    void setBadge(const QString& id, const std::optional<NavRow::Badge>& badge);
    NavRow* row(const QString& id) const;
    const QList<NavRow*>& rows() const { return rows_; }

    // Shows the page in the page column; the previous page is deleted.
    void setContent(QWidget* page);
    QWidget* content() const { return content_; }

private:
    FrameModel& model_;
    QList<NavRow*> rows_;
    QString activeId_;
    QVBoxLayout* column_;
    QPointer<QWidget> content_;
};

// The settings area's frame; follows the route and the updater's status.
class SettingsLayoutView : public SectionLayout {
    Q_OBJECT
public:
    explicit SettingsLayoutView(FrameModel& model, QWidget* parent = nullptr);
    static QList<Section> sections();
    // The entry of a settings path: the first of the area's prefixes it begins with, else "settings".
    using SectionLayout::activeId;
    static QString activeId(const QString& path);
    // "New" in orange while an update is available, "Ready" in green once downloaded.
    static std::optional<NavRow::Badge> updateBadge(UpdateStatus status);

private:
    void refresh();
    FrameModel& frame_;
};

// The support area's frame.
class SupportLayoutView : public SectionLayout {
    Q_OBJECT
public:
    explicit SupportLayoutView(FrameModel& model, QWidget* parent = nullptr);
    using SectionLayout::activeId;
    static QString activeId(const QString& path);

private:
    void refresh();
    FrameModel& frame_;
};

} // namespace kovra
