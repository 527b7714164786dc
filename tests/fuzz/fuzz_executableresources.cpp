#include "ExecutableResources.h"
#include "FuzzFile.h"
#include "VersionInfo.h"

#include <cstddef>
#include <cstdint>

// An executable file of the fuzzer's bytes, read as start-up reads the program's own: its version block
// found (an ELF section, or a PE file's version resource), parsed, and its strings and version taken.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FuzzFile file;
    file.write(data, size);
    VersionStrings strings;
    try {
        readVersionStrings(file.path(), strings);
    } catch (const VersionInfoError&) {
        // A damaged or foreign file is refused in words; that is the expected ending.
    }
    readMajorMinor(file.path());
    return 0;
}
