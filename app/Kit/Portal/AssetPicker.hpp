#pragma once
// The deposit asset chooser over the whole page: a dimmed backdrop and a panel (at most 480 wide)
// with a search field and one row per asset, filtered and ordered by the deposit engine's rule.
// A row click reports its asset; a backdrop click or Escape asks to close. It only reports: the
// page changes its selection and removes the picker.
#include <vector>

#include <QString>
#include <QWidget>

#include "Vantri/VantriNewPositionCatalogue.hpp"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace kovra {

class AssetPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr double panelMaxWidth = 480;

    // Covers `page` and follows its size.
    AssetPicker(std::vector<VantriNewPosition::Asset> assets, VantriNewPosition::Asset selected, QWidget* page);

    QLineEdit* searchField() const { return search_; }
    QWidget* panel() const { return panel_; }
    // The rows shown, in order; "No matches" shows while there are none.
    const std::vector<VantriNewPosition::Asset>& rows() const { return rows_; }
    QWidget* rowWidget(int index) const;
    bool showsNoMatches() const;
    void setQuery(const QString& query);

signals:
    void closeRequested();
    void chosen(const VantriNewPosition::Asset& asset);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void renderRows();

    std::vector<VantriNewPosition::Asset> assets_;
    VantriNewPosition::Asset selected_;
    std::vector<VantriNewPosition::Asset> rows_;
    QWidget* panel_;
    QLineEdit* search_;
    QLabel* noMatches_;
    QVBoxLayout* list_;
};

} // namespace kovra
