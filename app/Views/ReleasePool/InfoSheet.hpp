#pragma once
// The short explanation of the release pool that the overview opens from its question mark; its
// close button emits closed().
#include <vector>

#include <QWidget>

class QLabel;

namespace kovra {

class RPSymbolButton;

class InfoSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* heading = "What is Release Pool?";
    explicit InfoSheet(QWidget* parent = nullptr);
    RPSymbolButton* closeButton() const { return close_; }
    // The three paragraphs, in order; wrapped lines stand 3 points further apart than the font's.
    const std::vector<QLabel*>& paragraphs() const { return paragraphs_; }

signals:
    void closed();

private:
    RPSymbolButton* close_;
    std::vector<QLabel*> paragraphs_;
};

} // namespace kovra
