#include "TestEnvironment.h"

#include <QtGlobal>

#include <unistd.h>

namespace TestEnvironment {

namespace {
constexpr uid_t kNobody = 65534;
}

QString binDir()
{
    return qEnvironmentVariable("CHAINWAVE_TEST_BIN_DIR");
}

QString sourceDir()
{
    return qEnvironmentVariable("CHAINWAVE_TEST_SOURCE_DIR");
}

Unprivileged::Unprivileged()
{
    if (::geteuid() == 0)
        m_switched = ::seteuid(kNobody) == 0;
}

Unprivileged::~Unprivileged()
{
    if (m_switched && ::seteuid(0) != 0)
        qFatal("cannot return to the original user");
}

} // namespace TestEnvironment
