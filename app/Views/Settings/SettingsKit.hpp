#pragma once
// The frame every settings and rewards page is built in: SettingsPage (the page column, at most
// 760 wide and leading, in a vertical scroll view unless drawn for a snapshot), SettingsTitle (the
// heading with an optional back arrow and subtitle) and RevealPasswordField (a masked password
// input with a Show/Hide button). WarningCard, Badge and DataRow come from the kit.
#include <optional>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace kovra {

class Button;
class InputField;

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr double maxWidth = 760;

    // Builds into `view`'s own layout (the view must have none yet).
    explicit SettingsPage(QWidget* view, bool snapshot = false);
    // The page's sections, top to bottom, 16 apart.
    QVBoxLayout* content() const { return content_; }
    bool scrolls() const { return scrolls_; }

private:
    QVBoxLayout* content_;
    bool scrolls_;
};

class SettingsTitle : public QWidget {
    Q_OBJECT
public:
    // With `withBack` an arrow before the heading emits back().
    SettingsTitle(const QString& title, const std::optional<QString>& subtitle, bool withBack, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return title_; }

signals:
    void back();

private:
    QLabel* title_;
};

class RevealPasswordField : public QWidget {
    Q_OBJECT
public:
    explicit RevealPasswordField(const QString& placeholder, QWidget* parent = nullptr);
    InputField* input() const { return input_; }
    Button* toggle() const { return toggle_; }
    QString text() const;
    void setText(const QString& text);
    bool isShown() const { return shown_; }

signals:
    void textChanged(const QString& text);
    void submitted();

private:
    void setShown(bool shown);

    InputField* input_;
    Button* toggle_;
    bool shown_ = false;
};

// A name's first letter in an orange circle, at the start of a settings list's row.
class InitialDisc : public QWidget {
public:
    explicit InitialDisc(const QString& initial);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString initial_;
};

// A settings list's row on its rounded card: the initial disc, the name over a detail line, and
// whatever the row adds after them on line().
class SettingsListRow : public QWidget {
public:
    SettingsListRow(const QString& initial, const QString& name, QLabel* detail);

protected:
    QHBoxLayout* line() const { return line_; }
    void paintEvent(QPaintEvent*) override;

private:
    QHBoxLayout* line_;
};

} // namespace kovra
