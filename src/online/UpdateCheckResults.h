#pragma once

#include "CheckErrorRecord.h"
#include "UpdateStore.h"

#include <QString>
#include <atomic>
#include <optional>

// What the update check's worker hands to the GUI thread. The worker writes everything here and sets
// finished last (release); the GUI thread reads the rest only after it has seen finished set
// (acquire). From then on the worker no longer touches it, so no lock is needed.
struct UpdateCheckResults
{
    std::atomic<bool> finished{false};
    bool newVersionFound = false;
    QString serviceVersion; // the version the service reported in this run
    QString downloadUrl;    // the stored download address, replaced by this run's answer
    int showUpdates = 1;
    CheckErrorRecord errors;          // the worker's alone, also after it has finished
    std::optional<UpdateStore> store; // opened by the worker; the menu item writes through it afterwards
};
