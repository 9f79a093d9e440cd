/*
 * Answers the shell from the frame model and the theme alone: navigation replaces nothing and
 * carries no state, and zoom is Theme's own value.
 */
#include "App/PreviewShellModel.hpp"

#include "App/FrameModel.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

bool PreviewShellModel::isUnlocked() const
{
    return frame_.isUnlocked();
}

void PreviewShellModel::go(const QString& path)
{
    frame_.navigator().go(path, false, {});
}

double PreviewShellModel::zoom() const
{
    return Theme::zoom();
}

void PreviewShellModel::setZoom(double zoom)
{
    Theme::setZoom(zoom);
}

} // namespace kovra
