#pragma once
// In-window modals: dialogs drawn inside the window over a dimmed backdrop, centred over the
// modal area (the page column), never separate windows. One host per window draws the most
// recently presented modal; earlier ones wait hidden under it and come back when it closes.
// The shown modal holds the keyboard (its first field, else its primary button); nothing behind
// it takes a click or a key, and the focus goes back where it was when the last modal closes.
#include <functional>

#include <QList>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;
class QGraphicsOpacityEffect;

namespace kovra {

class AppSheet;

class ModalHost : public QWidget {
    Q_OBJECT
public:
    // Covers the whole of `window` and stays on top of its other children.
    explicit ModalHost(QWidget* window);

    // The host of the widget's window, or nullptr.
    static ModalHost* of(const QWidget* widget);

    // Modals are centred over this widget; nullptr (or a destroyed one) means the whole window.
    void setArea(QWidget* area);
    // The rectangle modals are centred in, in the host's coordinates.
    QRect modalRect() const;
    // The tallest a modal may be: the modal rectangle's height less 48, but at least 200.
    int maximumModalHeight() const;

    int count() const { return entries_.size(); }
    bool isShowingModal() const { return !entries_.isEmpty(); }
    QString topId() const;
    // The content of the modal drawn now.
    QWidget* topContent() const;

    // Closes the shown modal when `inside` belongs to it (the content's own close action).
    // Outside any modal it does nothing. A lock does not stop it.
    static void dismissFrom(QWidget* inside);
    // While locked, neither a click on the backdrop nor Escape closes the modal that holds `inside`.
    static void setLocked(QWidget* inside, bool locked);
    bool isTopLocked() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    friend class AppSheet;
    struct Entry {
        AppSheet* sheet;
        QString id;
        QPointer<QWidget> frame; // the frame around the content
        QPointer<QWidget> content;
        bool locked = false;
    };

    void add(AppSheet* sheet, QWidget* content);
    void remove(AppSheet* sheet);
    void showTop(bool animate);
    void layoutTop();
    void escape();
    Entry* entryHolding(const QWidget* inside);

    QList<Entry> entries_;
    QPointer<QWidget> area_;
    QVariantAnimation* fade_;
    double progress_ = 0;
    QPointer<QWidget> shownFrame_;
    QString shownId_;
    QPointer<QWidget> returnFocus_;
};

// A modal that a view presents: built by `content` each time it is presented, closed by
// setPresented(false), by a backdrop click, by Escape or by the content itself. It belongs to the
// presenting widget: when that goes away, so does the modal.
class AppSheet : public QObject {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*()>;
    static QString defaultId();

    AppSheet(QWidget* presenter, Builder content, const QString& id = defaultId());
    ~AppSheet() override;

    bool isPresented() const { return presented_; }
    void setPresented(bool presented);
    // Presents content built from an item (the sheet's builder is replaced).
    void present(Builder content);
    void dismiss() { setPresented(false); }
    QString id() const { return id_; }
    // A new id while presented replaces the shown content with a fresh one.
    void setId(const QString& id);

signals:
    void presentedChanged(bool presented);

private:
    QPointer<QWidget> presenter_;
    Builder content_;
    QString id_;
    bool presented_ = false;
    QPointer<ModalHost> host_;
};

} // namespace kovra
