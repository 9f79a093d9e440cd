#pragma once
// The small orange pill "PREVIEW DATA" that marks figures as built-in preview data, shown while
// the portal does not serve an endpoint yet (the Brisel vault card, the reposition dialog, and
// other portal pages).
#include <QWidget>

namespace kovra {

class BriselPreviewBadge : public QWidget {
    Q_OBJECT
public:
    static const QString text;

    explicit BriselPreviewBadge(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace kovra
