#pragma once
// The password step of the sign-up: the four rules as they are met, the match line, and the
// submit that hands an acceptable password to the flow (which saves it and may fail).
#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>

#include "Base/Bytes.hpp"

namespace kovra {

class CreatePasswordModel : public QObject {
    Q_OBJECT
public:
    // Throws kovra::Error (or any std::exception) with the sentence to show.
    using Continue = std::function<void(const SecretString& password)>;

    struct Rule {
        QString text;
        bool met = false;
        bool operator==(const Rule&) const = default;
    };

    explicit CreatePasswordModel(Continue onContinue, QObject* parent = nullptr);
    ~CreatePasswordModel() override;

    QString password() const { return password_; }
    void setPassword(const QString& text);
    QString confirmation() const { return confirmation_; }
    void setConfirmation(const QString& text);
    bool isSaving() const { return saving_; }
    const std::optional<QString>& error() const { return error_; }

    static std::vector<Rule> rules(const QString& password);
    // The first broken rule's sentence (the session's check), or none.
    static std::optional<QString> problem(const QString& password, const QString& confirmation);
    // "Passwords match." or "Passwords do not match yet." (empty while the confirmation is).
    QString matchLine() const;
    bool matches() const;
    bool canContinue() const { return !saving_ && !problem(password_, confirmation_); }
    QString buttonTitle() const;

    void submit();

signals:
    void changed();

private:
    Continue onContinue_;
    QString password_;
    QString confirmation_;
    bool saving_ = false;
    std::optional<QString> error_;
};

} // namespace kovra
