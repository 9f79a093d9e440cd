#pragma once
// The short explanation of the release pool that the overview opens from its question mark; its
// close button emits closed().
#include <QWidget>

namespace kovra {

class RPSymbolButton;

class InfoSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* heading = "What is Release Pool?";
    explicit InfoSheet(QWidget* parent = nullptr);
    RPSymbolButton* closeButton() const { return close_; }

signals:
    void closed();

private:
    RPSymbolButton* close_;
};

} // namespace kovra
