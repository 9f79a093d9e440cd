/*
 * Turns numbers into display text by handing them to VantriData and converting the resulting
 * strings for Qt.
 */
#include "Kit/Portal/PortalFormat.hpp"

#include "Vantri/VantriTexts.hpp"

namespace kovra::PortalFormat {

QString usd(double value, int digits)
{
    return QString::fromStdString(VantriData::currency(value, digits));
}

QString groupedInteger(double value)
{
    return QString::fromStdString(VantriData::groupedInteger(value));
}

} // namespace kovra::PortalFormat
