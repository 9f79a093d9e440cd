#pragma once
// The support pages' small pieces: the ticket's status pill, the error line, the chips of the
// chosen files, a message's attachment (image preview or file chip), the multi-line editor with
// its placeholder, the file picker, and the portal colours they use. Every text from the portal
// or the disk is shown as plain text.
#include <QColor>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "Vantri/SupportFormat.hpp"
#include "Views/Support/SupportDrafts.hpp"

class QAbstractButton;

namespace kovra {

namespace SupportColours {
QColor accent();     // the portal orange: selections, your own bubbles, NEW
QColor success();    // OPEN
QColor error();      // the red of "Close ticket"
QColor lightError(); // the error line
QColor gold();       // lit stars
QColor link();       // "All tickets"
} // namespace SupportColours

// The panel of a first load: a busy mark and the text ("Loading tickets…").
QWidget* supportWaitingPanel(const QString& text, QWidget* parent = nullptr);

// A symbol drawn in a label.
QLabel* supportSymbol(const QString& name, const QColor& colour, double size, QWidget* parent = nullptr);

class TicketBadge : public QWidget {
    Q_OBJECT
public:
    explicit TicketBadge(const SupportFormat::Badge& badge, QWidget* parent = nullptr);
    // The tone of a kind: orange for "new", green for "open", grey for every other.
    static QColor tone(const QString& kind);
};

class SupportErrorLine : public QWidget {
    Q_OBJECT
public:
    explicit SupportErrorLine(const QString& text, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

private:
    QLabel* text_;
};

// The chips of the chosen files in a flow; nothing and no space while there are none. Rebuilt
// from the drafts on their changed().
class DraftChips : public QWidget {
    Q_OBJECT
public:
    DraftChips(SupportDrafts& drafts, QWidget* parent = nullptr);
    void setDisabled(bool disabled);
    void render();

private:
    QPointer<SupportDrafts> drafts_;
    bool disabled_ = false;
};

// One attachment of a message: the picture for an image that loads from an http(s) address, else
// the file chip; a click opens the address only when it is a web link.
class AttachmentPreview : public QWidget {
    Q_OBJECT
public:
    explicit AttachmentPreview(const SupportFormat::Attachment& attachment, QWidget* parent = nullptr);
    bool showsImage() const { return image_ != nullptr; }
    // Whether a click opens anything.
    bool opens() const;
    // Opens links with the desktop; tests replace it.
    static std::function<bool(const QString& url)>& linkOpener();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showImage(const QImage& image);

    SupportFormat::Attachment attachment_;
    QWidget* chip_;
    QLabel* image_ = nullptr;
};

// A multi-line editor on the support surface (13.5 points, 70 or 120 high) with its placeholder.
class SupportEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    SupportEditor(const QString& placeholder, double height, QWidget* parent = nullptr);
};

// Opens the file dialog with the attachable types and hands the chosen files to the drafts.
// Tests replace the dialog.
void pickSupportFiles(QWidget* parent, SupportDrafts& drafts);
std::function<QStringList(QWidget* parent)>& supportFileDialog();

} // namespace kovra
