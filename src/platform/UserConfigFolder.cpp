/*
 * Joins the settings folder's path and creates its last three levels, one mkdir each, outermost
 * first, because QDir::mkdir does not make missing parents.
 */
#include "UserConfigFolder.h"

#include <QDir>

namespace UserConfigFolder {

QString path(const QString& configBase, const QString& company, const QString& product)
{
    QString base = configBase;
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1Char('/') + company + QLatin1Char('/') + product;
}

QString make(const QString& configBase, const QString& company, const QString& product)
{
    const QString folder = path(configBase, company, product);
    // Cuts the product and its slash off the end: "/c/ab/xyz" with product "xyz" leaves "/c/ab".
    const QString companyFolder = folder.left(folder.size() - product.size() - 1);
    QDir().mkdir(configBase);
    QDir().mkdir(companyFolder);
    QDir().mkdir(folder);
    return folder;
}

} // namespace UserConfigFolder
