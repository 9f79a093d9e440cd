/*
 * Adds an account in the background and tells the page how it ended. submit() runs the add call on
 * the pool, finds the new account by type and name, then activates it and returns to the wallet
 * through open(). If the page is gone by then, activation and the error alert still happen, but
 * navigation and finished() are skipped.
 */
#include "Views/Wallet/AccountForm.hpp"

#include <memory>
#include <optional>
#include <utility>

#include <QPointer>
#include <QThreadPool>

#include "Views/Wallet/WalletHost.hpp"
#include "App/KeyedTask.hpp"
#include "Base/UserSentence.hpp"
#include "Session/AccountsPort.hpp"
#include "Session/AuthSession.hpp"

namespace kovra::AccountForm {

void open(WalletHost& app, const QString& path)
{
    if (app.state() != AuthSession::State::unlocked) return;
    app.go(path, false, {});
}

void submit(WalletHost& app, QObject* page, Submission submission, std::function<void(bool added)> finished,
            QThreadPool* pool)
{
    // Without an accounts port nothing is added and no alert is raised; the page only gets false.
    auto accounts = app.accounts();
    if (!accounts) {
        open(app, QStringLiteral("/wallet"));
        if (finished) finished(false);
        return;
    }
    QPointer<QObject> alive(page);
    QPointer<WalletHost> model(&app);
    const bool report = submission.reportActivation;
    const std::string fallback = submission.failure.toStdString();
    // Shared because both the success and the failure callback need it.
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(finished));
    KeyedTask::once(
        &app,
        [accounts, add = std::move(submission.add), type = std::move(submission.type),
         name = std::move(submission.name)]() mutable -> std::optional<AccountInfo> {
            // The key or phrase the call holds goes with it as soon as the call ends, failed or not.
            std::exchange(add, nullptr)(*accounts);
            // The account is stored: a list that cannot be read now only leaves it inactive.
            try {
                if (auto listed = accounts->list()) {
                    for (const AccountInfo& account : listed->list(type))
                        if (account.accountName == name) return account;
                }
            } catch (const std::exception&) {
            }
            return std::nullopt;
        },
        [model, alive, report, finish](std::optional<AccountInfo> account) {
            if (!model) return;
            if (account) {
                model->activateAccount(*account, "");
                if (report) model->reportActivated(account->publicKey);
            }
            if (alive) open(*model, QStringLiteral("/wallet"));
            // Tested again because the navigation just before may have destroyed the page.
            if (alive && *finish) (*finish)(true);
        },
        [model, alive, fallback, finish](std::exception_ptr error) {
            if (!model) return;
            model->raiseAlert(QStringLiteral("Error"), QString::fromStdString(userSentence(error, fallback)));
            if (alive && *finish) (*finish)(false);
        },
        pool ? pool : QThreadPool::globalInstance());
}

} // namespace kovra::AccountForm
