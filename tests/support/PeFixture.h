#pragma once

#include <QByteArray>
#include <QtGlobal>

// A minimal Windows PE32+ executable whose resource section holds one RT_VERSION resource with the given
// bytes. Only the parts a version reader walks are filled in.
QByteArray makePeWithVersionResource(const QByteArray& versionBlock);
// The same executable with no resource section at all.
QByteArray makePeWithoutResources();

// Where makePeWithVersionResource puts the fields that hostile edits change (file offsets; little-endian).
namespace PeFixtureLayout {

inline constexpr qsizetype kPeOffset = 0x40;
inline constexpr qsizetype kSectionCount = kPeOffset + 4 + 2;        // u16
inline constexpr qsizetype kOptionalHeaderSize = kPeOffset + 4 + 16; // u16
inline constexpr qsizetype kOptionalHeader = kPeOffset + 4 + 20;
inline constexpr qsizetype kResourceRva = kOptionalHeader + 112 + 2 * 8; // u32
inline constexpr qsizetype kSectionTable = kOptionalHeader + 240;        // PE32+ with 16 data directories
inline constexpr qsizetype kResourceRawSize = kSectionTable + 16;        // u32
inline constexpr qsizetype kResourceRawOffset = kSectionTable + 20;      // u32
inline constexpr qsizetype kResources = 0x200;
inline constexpr qsizetype kTypeDirectoryIdCount = kResources + 14; // u16
inline constexpr qsizetype kVersionDataRva = kResources + 0x48;     // u32
inline constexpr qsizetype kVersionDataSize = kResources + 0x4C;    // u32

} // namespace PeFixtureLayout
