#pragma once
// The recovery-phrase steps of a new wallet: the backup step (hidden until revealed, copy to the
// clipboard) and the confirmation quiz (three words picked from choices).
#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "Base/Bytes.hpp"

namespace kovra {

class AuthHost;

// The phrase's words: split at the space character, empty pieces dropped.
QStringList phraseWords(const SecretString& phrase);

class BackupSeedModel : public QObject {
    Q_OBJECT
public:
    BackupSeedModel(AuthHost& host, SecretString mnemonic, std::function<void()> onBack, std::function<void()> onDone,
                    QObject* parent = nullptr);

    bool isRevealed() const { return revealed_; }
    void reveal();
    // Empty until revealed.
    QStringList words() const;
    // The phrase to the clipboard as a secret, and the "Copied" alert.
    void copy();
    void back() { onBack_(); }
    void done() { onDone_(); }

signals:
    void changed();

private:
    AuthHost& host_;
    SecretString mnemonic_;
    std::function<void()> onBack_;
    std::function<void()> onDone_;
    bool revealed_ = false;
};

class ConfirmSeedModel : public QObject {
    Q_OBJECT
public:
    struct Question {
        int position = 0; // from 1
        QStringList choices;
    };

    // Draws the quiz from the phrase at once (the step is coming on screen).
    ConfirmSeedModel(SecretString mnemonic, std::function<void()> onBack, std::function<void()> onConfirmed,
                     QObject* parent = nullptr);
    ~ConfirmSeedModel() override;

    const std::vector<Question>& questions() const { return questions_; }
    void setQuestions(std::vector<Question> questions); // a known quiz, for tests and screenshots
    int current() const { return current_; }
    // The question asked now, or none once all were answered.
    const Question* question() const;
    const std::optional<QString>& error() const { return error_; }
    QString prompt() const;   // "Select word #4 from your seed phrase."
    QString progress() const; // "1 of 3"

    // A choice of question `index`: a wrong word sets the error and keeps the question; the right
    // one moves on, and after the last one the flow is told.
    void pick(const QString& word, int index);
    void back() { onBack_(); }

signals:
    void changed();

private:
    SecretString mnemonic_;
    std::function<void()> onBack_;
    std::function<void()> onConfirmed_;
    std::vector<Question> questions_;
    int current_ = 0;
    std::optional<QString> error_;
};

} // namespace kovra
