#pragma once
// The extension sync: the flow's three steps (instructions, payload input, PIN), the payload
// input's decoding of pasted, dropped or chosen BC-UR text, and the PIN step's decryption. Reading
// files, decoding and the PIN's key derivation all run on workers; a result that arrives after
// its step was left is dropped.
#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "Base/Bytes.hpp"
#include "WalletImport/SyncPayload.hpp"

namespace kovra {

class AuthHost;

class SyncScanModel : public QObject {
    Q_OBJECT
public:
    enum class Source { chosen, dropped };

    SyncScanModel(std::function<void()> onBack, std::function<void(Bytes)> onDecoded, QObject* parent = nullptr);

    QString inputText() const { return inputText_; }
    void setInputText(const QString& text); // typing: nothing is decoded, the error stays
    int progress() const { return progress_; }
    const QString& error() const { return error_; }
    bool isDragActive() const { return dragActive_; }
    void setDragActive(bool active);
    bool isBusy() const { return busy_; }

    // Shows the text and decodes it on a worker.
    void process(const QString& text);
    // "Decode Text".
    void decodeInput() { process(inputText_); }
    // "Paste from Clipboard": the clipboard's text, empty when it holds none.
    void paste(const std::optional<QString>& clipboard) { process(clipboard.value_or(QString())); }
    // A chosen or dropped file: read on a worker (refused above the size limit, or when it is not
    // UTF-8 text), then decoded.
    void loadFile(const QString& path, Source source);

    int partCount() const;
    QString partsLine() const;    // "2 part(s) detected"
    QString progressLine() const; // "0% decoded"
    void back() { onBack_(); }
    // The flow moved on: results still on their way are dropped.
    void leave() { left_ = true; }

    static QString tooLargeMessage();

signals:
    void changed();

private:
    std::function<void()> onBack_;
    std::function<void(Bytes)> onDecoded_;
    QString inputText_;
    int progress_ = 0;
    QString error_;
    bool dragActive_ = false;
    bool busy_ = false;
    bool left_ = false;
    int generation_ = 0; // a newer input replaces the result of an older one
};

class SyncPinModel : public QObject {
    Q_OBJECT
public:
    // What a decryption came to, worked out on the worker.
    struct Outcome {
        std::optional<SyncPayload> payload;
        QString failure; // the sentence without "Error: "; empty on success or for noAccounts
        bool noAccounts = false;
    };

    SyncPinModel(Bytes envelope, std::function<void()> onBack, std::function<void(SyncPayload)> onDecrypted,
                 QObject* parent = nullptr);
    ~SyncPinModel() override;

    QString pin() const { return pin_; }
    void setPin(const QString& pin); // clears the error
    const QString& error() const { return error_; }
    bool isLoading() const { return loading_; }
    bool isBlank() const { return pin_.trimmed().isEmpty(); }
    bool canDecrypt() const { return !isBlank() && !loading_; }
    QString buttonTitle() const;

    void decrypt();
    void back() { onBack_(); }
    // The flow moved on: a decryption still running is dropped when it ends.
    void leave() { left_ = true; }

    // Decrypts and checks the accounts: the blocking part, run on a worker.
    static Outcome open(const Bytes& envelope, const SecretString& pin);
    // The sentence for the exception being handled, given the envelope it came from.
    static QString message(const std::exception& failure, std::size_t envelopeSize);

signals:
    void changed();

private:
    Bytes envelope_;
    std::function<void()> onBack_;
    std::function<void(SyncPayload)> onDecrypted_;
    QString pin_;
    QString error_;
    bool loading_ = false;
    bool left_ = false;
};

class SyncFlowModel : public QObject {
    Q_OBJECT
public:
    enum class Step { info, scan, pin };

    struct Instruction {
        QString number;
        QString title;
        QString detail; // empty: none
    };
    static std::vector<Instruction> instructions();

    explicit SyncFlowModel(AuthHost& host, QObject* parent = nullptr);

    Step step() const { return step_; }
    SyncScanModel* scanStep() const { return scan_; }
    SyncPinModel* pinStep() const { return pin_; }

    void back();
    void continueToScan();

signals:
    void stepChanged();

private:
    void enter(Step step, Bytes envelope = {});

    AuthHost& host_;
    Step step_ = Step::info;
    QPointer<SyncScanModel> scan_;
    QPointer<SyncPinModel> pin_;
};

} // namespace kovra
