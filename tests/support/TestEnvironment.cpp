/*
 * Finds the test folders through environment variables, giving an empty text when one is unset,
 * and lowers the process's effective rights for the lifetime of an Unprivileged object.
 */
#include "TestEnvironment.h"

#include <QtGlobal>
#include <grp.h>
#include <unistd.h>

namespace TestEnvironment {

namespace {
constexpr uid_t kNobody = 65534; // also the group "nogroup"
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
    if (::geteuid() != 0)
        return;
    // Group permissions would still let root's groups in: leave them too.
    const int count = ::getgroups(0, nullptr);
    m_groups.resize(std::size_t(qMax(count, 0)));
    if (count > 0 && ::getgroups(count, m_groups.data()) != count)
        qFatal("cannot read the supplementary groups");
    // The user changes last, because dropping the groups and changing the group both need root's
    // rights.
    if (::setgroups(0, nullptr) != 0 || ::setegid(kNobody) != 0 || ::seteuid(kNobody) != 0)
        qFatal("cannot become the user nobody");
    m_switched = true;
}

Unprivileged::~Unprivileged()
{
    if (!m_switched)
        return;
    // The user comes back first, for the same reason; that works because seteuid() left the real
    // and saved user ids alone.
    if (::seteuid(0) != 0 || ::setegid(0) != 0 || ::setgroups(m_groups.size(), m_groups.data()) != 0)
        qFatal("cannot return to the original user");
}

} // namespace TestEnvironment
