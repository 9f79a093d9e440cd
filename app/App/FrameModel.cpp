/*
 * Joins the shell's signals and the model's own setters into one changed() signal, so the frame
 * has a single thing to listen to.
 */
#include "App/FrameModel.hpp"

namespace kovra {

FrameModel::FrameModel(QObject* parent) : QObject(parent)
{
    follow();
}

FrameModel::FrameModel(ShellState& shell, QObject* parent) : QObject(parent), shell_(&shell)
{
    follow();
}

void FrameModel::follow()
{
    connect(&shell_->navigator(), &RouteNavigator::pathChanged, this, &FrameModel::changed);
    connect(shell_, &ShellState::stateChanged, this, &FrameModel::changed);
}

void FrameModel::setPublicKey(const QString& key)
{
    publicKey_ = key;
    emit changed();
}

void FrameModel::setUpdateStatus(UpdateStatus status)
{
    updateStatus_ = status;
    emit changed();
}

void FrameModel::navigate(const QString& path)
{
    // While the wallet is locked the request is dropped, not kept for after the unlock.
    if (isUnlocked()) navigator().go(path, false, {});
}

} // namespace kovra
