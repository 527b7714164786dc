#pragma once

#include <QString>
#include <sys/types.h>
#include <vector>

namespace TestEnvironment {

// The folder of the built program (chainwave-studio, license.txt).
QString binDir();
// The project's source tree.
QString sourceDir();

// While alive, file permissions apply to this process even when the tests run as root: the effective user
// becomes "nobody" so that a read-only folder really is read-only. Does nothing for an ordinary user.
class Unprivileged final
{
public:
    Unprivileged();
    ~Unprivileged();
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

private:
    bool m_switched = false;
    std::vector<gid_t> m_groups;
};

} // namespace TestEnvironment
