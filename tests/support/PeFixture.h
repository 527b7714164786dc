#pragma once

#include <QByteArray>

// A minimal Windows PE32+ executable whose resource section holds one RT_VERSION resource with the given
// bytes. Only the parts a version reader walks are filled in.
QByteArray makePeWithVersionResource(const QByteArray& versionBlock);
// The same executable with no resource section at all.
QByteArray makePeWithoutResources();
