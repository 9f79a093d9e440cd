#include "Views/Wallet/AccountForm.hpp"

#include <optional>

#include <QPointer>
#include <QThreadPool>

#include "Accounts/AccountStore.hpp"
#include "App/AppModel.hpp"
#include "App/KeyedTask.hpp"
#include "Session/AuthSession.hpp"

namespace kovra::AccountForm {
namespace {

struct Outcome {
    bool failed = false;
    std::optional<WalletAccount> account;
};

} // namespace

void open(AppModel& app, const QString& path)
{
    if (app.state() != AuthSession::State::unlocked) return;
    app.go(path, false, {});
}

void submit(AppModel& app, QObject* page, Submission submission, std::function<void(bool added)> finished,
            QThreadPool* pool)
{
    auto session = app.session();
    if (!session) {
        open(app, QStringLiteral("/wallet"));
        if (finished) finished(false);
        return;
    }
    QPointer<QObject> alive(page);
    QPointer<AppModel> model(&app);
    const bool report = submission.reportActivation;
    const QString failure = submission.failure;
    KeyedTask::once(
        &app,
        [session, add = std::move(submission.add), type = std::move(submission.type),
         name = std::move(submission.name)]() mutable -> Outcome {
            Outcome outcome;
            try {
                add(session->accounts());
            } catch (const std::exception&) {
                outcome.failed = true;
            }
            // The key or phrase the call held goes with it, now.
            add = nullptr;
            if (outcome.failed) return outcome;
            if (auto wallets = session->accounts().wallets()) {
                for (const WalletAccount& account : wallets->list(type)) {
                    if (account.accountName != name) continue;
                    outcome.account = account;
                    break;
                }
            }
            return outcome;
        },
        [model, alive, report, failure, finished = std::move(finished)](Outcome outcome) {
            if (!model) return;
            if (outcome.failed) {
                model->raiseAlert(QStringLiteral("Error"), failure);
            } else {
                if (outcome.account) {
                    model->activateAccount(*outcome.account, "");
                    if (report && model->onAccountActivated) model->onAccountActivated(*outcome.account);
                }
                if (alive) open(*model, QStringLiteral("/wallet"));
            }
            if (alive && finished) finished(!outcome.failed);
        },
        pool ? pool : QThreadPool::globalInstance());
}

} // namespace kovra::AccountForm
