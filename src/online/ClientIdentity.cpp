#include "ClientIdentity.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUuid>

namespace {

// This program's key for deriving its machine GUID; changing it changes every machine's GUID.
constexpr char kMachineGuidKey[] = "\x4e\x1d\xa7\x93\xc2\x58\x4b\x06\x9f\x31\xe4\x7a\x0d\x6c\xb5\x28";
constexpr int kMachineGuidKeySize = 16;
constexpr qint64 kMachineIdFileLimit = 4096;

bool isSixtyFourBit(const QString& architecture)
{
    static const char* const kSixtyFour[] = {"x86_64",  "arm64",   "ia64",  "mips64",     "power64",
                                             "riscv64", "sparcv9", "s390x", "loongarch64"};
    for (const char* name : kSixtyFour) {
        if (architecture == QLatin1String(name))
            return true;
    }
    return false;
}

} // namespace

QString osDescription()
{
    const QString edition = isSixtyFourBit(QSysInfo::currentCpuArchitecture())
                                ? QStringLiteral("64-bit Edition")
                                : QStringLiteral("32-bit Edition");
    return QStringLiteral("%1 (Version %2, Kernel %3, %4)")
        .arg(QSysInfo::prettyProductName(), QSysInfo::productVersion(), QSysInfo::kernelVersion(), edition);
}

QString localeTag(const QLocale& locale)
{
    // Qt turns every locale it has no data for into the C locale, so "C" covers the unknown ones too.
    if (locale.language() == QLocale::C)
        return QStringLiteral("xx");
    QString name = locale.name();
    name.replace(QLatin1Char('_'), QLatin1Char('-'));
    return name;
}

QString readMachineGuid(const QString& machineIdPath)
{
    QFile file(machineIdPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The file holds 32 lower-case hexadecimal digits and a line end (machine-id(5)).
    const QByteArray text = file.read(kMachineIdFileLimit).trimmed();
    static const QRegularExpression kMachineId(QStringLiteral("^[0-9a-fA-F]{32}$"));
    if (!kMachineId.match(QString::fromLatin1(text)).hasMatch())
        throw MachineGuidError("the machine-id file holds no machine id: " + machineIdPath.toStdString());
    const QByteArray id = QByteArray::fromHex(text);
    QByteArray digest = QMessageAuthenticationCode::hash(id, QByteArray(kMachineGuidKey, kMachineGuidKeySize),
                                                         QCryptographicHash::Sha256);
    // The first 16 bytes as a random-style (version 4) UUID, as systemd does for application-specific ids.
    digest.truncate(16);
    digest[6] = static_cast<char>((digest[6] & 0x0F) | 0x40);
    digest[8] = static_cast<char>((digest[8] & 0x3F) | 0x80);
    return QUuid::fromRfc4122(digest).toString(QUuid::WithoutBraces);
}
