// What the kernel tells about the display outputs, the graphics adapters
// and the processor and memory, in the records the hardware inventory's
// "windows" section carries (the names come from the display configuration
// and adapter calls of that platform; here the same facts come from sysfs
// and procfs). Each probe falls back to a fixed result and never fails.
//
// Codes the kernel does not give (the output's rotation and scaling) are 0,
// which is no valid code there, so a reader sees that they are unknown.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>

namespace zarn::qtquick {

// One record per connected output of every card under the DRM folder, in
// name order; one {"status": "unavailable", "win32Error": errno} record when
// the folder cannot be read.
QJsonArray queryActiveDisplayPaths(const QString& drmFolder = QStringLiteral("/sys/class/drm"));
// One record per PCI display controller under the devices folder, in
// address order; names from the PCI id list when one is installed.
QJsonArray queryGraphicsAdapters(const QString& pciFolder = QStringLiteral("/sys/bus/pci/devices"));
QJsonObject collectSystemFacts(const QString& memoryInfoPath = QStringLiteral("/proc/meminfo"));

// "PCI\VEN_%1&DEV_%2&SUBSYS_%3&REV_%4" with 4, 4, 8 and 2 hexadecimal digits at least.
QString pciHardwareId(std::uint32_t vendorId, std::uint32_t deviceId, std::uint32_t subsystemId,
                      std::uint32_t revision);
QString paddedUpperHex(std::uint64_t value, int digits);
// 0 "x86", 5 "arm", 9 "x64", 12 "arm64", anything else "unknown".
QString processorArchitectureName(int code);
// The code of a machine name as `uname` gives it ("x86_64" is 9).
int processorArchitectureCode(const QString& machine);

// The monitor name of an EDID block (its 0xFC descriptor), trimmed; empty when there is none.
QString edidMonitorName(const QByteArray& edid);

}  // namespace zarn::qtquick
