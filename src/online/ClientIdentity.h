#pragma once

#include <QLocale>
#include <QString>
#include <stdexcept>

// The identity values that go out with an update check: the system, the user's locale and the machine.

// One line such as "Debian GNU/Linux 12 (bookworm) (Version 12, Kernel 6.1.0-18-amd64, 64-bit Edition)".
QString osDescription();

// The locale's name with a hyphen ("en-US"); "xx" for the C/POSIX locale and any locale the system does not
// know.
QString localeTag(const QLocale& locale = QLocale::system());

// The machine-id file exists but does not hold a machine id.
class MachineGuidError final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A stable per-machine GUID for this program (lower-case, without braces). The raw machine id never leaves
// the machine: what is sent is a keyed hash of it with this program's own key, so it cannot be matched with
// the ids other programs send. Empty when the file cannot be opened; throws MachineGuidError when it holds no
// id.
QString readMachineGuid(const QString& machineIdPath = QStringLiteral("/etc/machine-id"));
