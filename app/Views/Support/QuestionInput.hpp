#pragma once
// The control of one survey question, chosen by its "question_type": a row of numbered buttons
// with its legend for the two rating scales, option cards for single and multiple choice, a text
// editor for free text, nothing for any other type. It keeps no answer of its own: it reads the
// bound answer and writes a whole new one on each click or edit (the other fields copied from the
// current answer); refresh() shows the bound answer again.
#include <functional>
#include <vector>

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QWidget>

#include "Encoding/Json.hpp"
#include "Vantri/FeedbackForm.hpp"

namespace kovra {

// A numbered button of a rating row: 36 by 34, orange when selected.
class ScaleButton : public QAbstractButton {
    Q_OBJECT
public:
    ScaleButton(int number, QWidget* parent = nullptr);
    int number() const { return number_; }
    void setSelected(bool selected);
    bool selected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int number_;
    bool selected_ = false;
};

// A choice card: a radio (single choice) or check-box glyph, the option's text, the whole width
// clickable; tinted orange while checked.
class OptionCard : public QAbstractButton {
    Q_OBJECT
public:
    OptionCard(const QString& option, bool radio, QWidget* parent = nullptr);
    void setChecked(bool checked);
    bool checked() const { return checked_; }
    bool radio() const { return radio_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool radio_;
    bool checked_ = false;
};

// The survey's multi-line editor: 13.5-point text, padded 8, on white at 4 % in a rounded
// rectangle of radius 10 outlined in the border colour, with its placeholder while empty.
class SurveyEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    SurveyEditor(const QString& placeholder, double height, QWidget* parent = nullptr);
    // Shows the text unless it is already shown (the cursor stays where the user left it).
    void show(const QString& text);
};

class QuestionInput : public QWidget {
    Q_OBJECT
public:
    using Read = std::function<const FeedbackForm::Value*()>;
    using Write = std::function<void(FeedbackForm::Value)>;

    static const QString placeholder;
    // The legend row's width: the larger of 300 points and 42 per number.
    static double legendWidth(int count);

    QuestionInput(const Json& question, Read read, Write write, QWidget* parent = nullptr);

    void refresh();

    const std::vector<ScaleButton*>& scaleButtons() const { return scale_; }
    const std::vector<OptionCard*>& optionCards() const { return cards_; }
    QWidget* legend() const { return legend_; }
    SurveyEditor* editor() const { return editor_; }

private:
    FeedbackForm::Value current() const;
    void buildScale(int low, int high, const QString& lowText, const QString& highText);
    void buildChoices(bool radio);
    void toggle(const std::string& option);

    std::string type_;
    std::vector<std::string> options_;
    Read read_;
    Write write_;
    std::vector<ScaleButton*> scale_;
    std::vector<OptionCard*> cards_;
    QWidget* legend_ = nullptr;
    SurveyEditor* editor_ = nullptr;
};

} // namespace kovra
