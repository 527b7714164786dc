#include "Pictures.h"

namespace Pictures {

QString path(const QString& name)
{
    return QLatin1String(":/icons/") + name + QLatin1String(".svg");
}

QIcon icon(const QString& name)
{
    return QIcon(path(name));
}

} // namespace Pictures
