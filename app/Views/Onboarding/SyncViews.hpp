#pragma once
// The extension sync screens: the flow (one step at a time), the instructions, the payload
// input (drop zone, file chooser, paste, text box, part count and progress) and the PIN step.
#include <QAbstractButton>
#include <QWidget>

class QFileDialog;
class QLabel;
class QPlainTextEdit;
class QProgressBar;

namespace kovra {

class CentredPage;

class Button;
class PasswordField;
class SyncFlowModel;
class SyncPinModel;
class SyncScanModel;

class SyncInfoView : public QWidget {
    Q_OBJECT
public:
    SyncInfoView(SyncFlowModel& flow, QWidget* parent = nullptr);
};

// The dashed zone that takes dropped files and opens the file chooser when clicked.
class DropZone : public QAbstractButton {
    Q_OBJECT
public:
    DropZone(SyncScanModel& model, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    SyncScanModel& model_;
};

class SyncScanView : public QWidget {
    Q_OBJECT
public:
    SyncScanView(SyncScanModel& model, SyncFlowModel& flow, QWidget* parent = nullptr);
    QPlainTextEdit* textBox() const { return text_; }
    DropZone* dropZone() const { return drop_; }
    QLabel* errorLabel() const { return error_; }
    // Opens the file chooser (not blocking); a chosen file is read and decoded.
    QFileDialog* chooseFile();

private:
    void render();
    SyncScanModel& model_;
    DropZone* drop_;
    QPlainTextEdit* text_;
    QLabel* placeholder_;
    QLabel* parts_;
    QLabel* percent_;
    QProgressBar* bar_;
    QLabel* error_;
};

class SyncPasswordView : public QWidget {
    Q_OBJECT
public:
    SyncPasswordView(SyncPinModel& model, SyncFlowModel& flow, QWidget* parent = nullptr);
    PasswordField* pinField() const { return pin_; }
    Button* decryptButton() const { return decrypt_; }
    QLabel* errorLabel() const { return error_; }

private:
    void render();
    SyncPinModel& model_;
    PasswordField* pin_;
    QLabel* error_;
    Button* decrypt_;
};

class SyncFlow : public QWidget {
    Q_OBJECT
public:
    SyncFlow(SyncFlowModel& model, QWidget* parent = nullptr);
    QWidget* stepView() const { return step_; }

private:
    void build();
    SyncFlowModel& model_;
    QWidget* column_;
    CentredPage* page_;
    QWidget* step_ = nullptr;
};

} // namespace kovra
