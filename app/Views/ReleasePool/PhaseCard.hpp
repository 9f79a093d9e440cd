#pragma once
// One phase of the programme on the overview: its badge, name and start date, the status pill in
// the top trailing corner and a pill per category with its release percentage. A scheduled card
// is dimmed, all but its status pill.
#include <QWidget>

#include "Views/ReleasePool/ReleasePoolTexts.hpp"

class QGraphicsOpacityEffect;

namespace kovra {

// A capsule with a text: the category pills and the legend's kin.
class RPPill : public QWidget {
    Q_OBJECT
public:
    RPPill(const QString& text, QColor ink, QColor fill, QColor outline, QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QColor ink_, fill_, outline_;
};

class PhaseCard : public QWidget {
    Q_OBJECT
public:
    explicit PhaseCard(const ReleasePoolTexts::PhaseTexts& texts, QColor badge, QWidget* parent = nullptr);
    const ReleasePoolTexts::PhaseTexts& texts() const { return texts_; }
    bool dimmed() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ReleasePoolTexts::PhaseTexts texts_;
    QGraphicsOpacityEffect* dim_ = nullptr;
};

} // namespace kovra
