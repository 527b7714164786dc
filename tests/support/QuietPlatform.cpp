/*
 * Filters Qt's messages through a handler that drops one prefix and forwards the rest to the
 * handler saved at construction. Instances must not overlap, since they share that one saved
 * pointer.
 */
#include "QuietPlatform.h"

#include <QString>
#include <QtGlobal>

namespace {

QtMessageHandler g_previous = nullptr;

void dropPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    g_previous(type, context, message);
}

} // namespace

QuietPlatform::QuietPlatform()
{
    g_previous = qInstallMessageHandler(dropPlatformNotes);
}

QuietPlatform::~QuietPlatform()
{
    qInstallMessageHandler(g_previous);
}
