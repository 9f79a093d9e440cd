#pragma once
// The phrase-import step: twelve word fields that take typed or pasted words (several words in
// one field spread over the next fields), the paste button, and the check before the import. An
// error stays until its cause is gone: "Please enter all 12 words." until every field holds a word,
// the phrase's and the paste's errors until the words change. The import button is disabled only
// while the import runs (with words missing it says what is missing).
#include <functional>
#include <optional>

#include <QObject>
#include <QString>
#include <QStringList>

#include "Base/Bytes.hpp"

namespace kovra {

class ImportWalletModel : public QObject {
    Q_OBJECT
public:
    static constexpr int wordCount = 12;
    using Import = std::function<void(const SecretString& phrase)>;

    ImportWalletModel(std::function<void()> onBack, Import onImport, QObject* parent = nullptr);
    ~ImportWalletModel() override;

    const QStringList& words() const { return words_; }
    const std::optional<QString>& error() const { return error_; }
    bool isImporting() const { return importing_; }
    // The field that should hold the keyboard focus; none at first.
    std::optional<int> focused() const { return focused_; }
    void setFocused(std::optional<int> index);

    // Every edit of field i with its whole new text.
    void set(const QString& value, int index);
    // Return in field i moves the focus on (the last field keeps it).
    void advance(int index);
    // The clipboard's plain text (none when it holds no text) as the twelve words.
    void paste(const std::optional<QString>& clipboard);
    void submit();
    void back() { onBack_(); }

    QString countLine() const;
    QString buttonTitle() const;

    // Cut at every Unicode whitespace character, empty pieces dropped.
    static QStringList split(const QString& text);

signals:
    void changed();
    // The focus moves to that field.
    void focusRequested(int index);

private:
    // What the shown error is about, so it goes once that is mended.
    enum class ErrorCause { none, missingWords, invalidPhrase, paste };
    void showError(ErrorCause cause, QString text);
    void clearSettledError();

    std::function<void()> onBack_;
    Import onImport_;
    QStringList words_;
    std::optional<QString> error_;
    ErrorCause errorCause_ = ErrorCause::none;
    bool importing_ = false;
    void moveFocus(int index);

    std::optional<int> focused_;
};

} // namespace kovra
