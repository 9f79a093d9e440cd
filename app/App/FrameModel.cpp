#include "App/FrameModel.hpp"

namespace kovra {

FrameModel::FrameModel(QObject* parent) : QObject(parent)
{
    connect(navigator_, &RouteNavigator::pathChanged, this, &FrameModel::changed);
}

FrameModel::FrameModel(RouteNavigator& navigator, QObject* parent) : QObject(parent), navigator_(&navigator)
{
    connect(navigator_, &RouteNavigator::pathChanged, this, &FrameModel::changed);
}

void FrameModel::setUnlocked(bool unlocked)
{
    unlocked_ = unlocked;
    emit changed();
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
    if (unlocked_) navigator_->go(path, false, {});
}

} // namespace kovra
