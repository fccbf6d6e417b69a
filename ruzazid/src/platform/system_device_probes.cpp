/*
 * Builds JSON records about displays, graphics adapters, processor and memory from small files of
 * the kernel. The two list queries walk a folder in name order, drop entries that do not qualify
 * and turn the others into objects, with helpers that parse hexadecimal numbers, connector names
 * and EDID bytes. A file that cannot be read yields an empty value or zero, which flows on into
 * the record or drops the entry instead of stopping the query. The folders and the memory file are
 * parameters, so the same code can run on another directory tree.
 */
#include "platform/system_device_probes.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>

namespace zarn::qtquick {
namespace {

constexpr qint64 kInternalOutput = -2147483648LL;  // the code of a built-in panel
constexpr qint64 kOtherOutput = -1;

// A file that cannot be opened and an empty one look the same to the caller, and content beyond
// the limit is cut off without notice.
QByteArray readSmallFile(const QString& path, qint64 limit = 65536) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(limit);
}

QString readText(const QString& path) { return QString::fromUtf8(readSmallFile(path, 4096)).trimmed(); }

// Base 16 accepts the 0x prefix, so "0x10de" gives 4318; missing or malformed text gives 0, which
// callers cannot tell from a real zero.
std::uint32_t readHexNumber(const QString& path) {
  bool ok = false;
  const std::uint32_t value = readText(path).toUInt(&ok, 16);
  return ok ? value : 0;
}

// "card0-HDMI-A-1" -> "HDMI-A": the connector type between the card and the number.
qint64 outputTechnology(const QString& connector) {
  // The greedy group runs up to the last hyphen, the one before the closing digits, which keeps
  // "HDMI-A" whole; a name that does not match leaves the type empty and ends as kOtherOutput.
  static const QRegularExpression pattern(QStringLiteral("^card\\d+-(.+)-\\d+$"));
  const QRegularExpressionMatch match = pattern.match(connector);
  const QString type = match.hasMatch() ? match.captured(1) : QString();
  if (type == QLatin1String("VGA")) return 0;
  if (type == QLatin1String("SVIDEO")) return 1;
  if (type == QLatin1String("Composite")) return 2;
  if (type.startsWith(QLatin1String("DVI"))) return 4;
  if (type.startsWith(QLatin1String("HDMI"))) return 5;
  if (type == QLatin1String("DP")) return 10;
  if (type == QLatin1String("eDP") || type == QLatin1String("LVDS") || type == QLatin1String("DSI")) return kInternalOutput;
  return kOtherOutput;
}

// The preferred timing of an EDID block as a rate fraction: the pixel clock
// over the pixels of one whole frame.
std::pair<qint64, qint64> edidRefreshRate(const QByteArray& edid) {
  // Byte 71 is the last of the 18-byte descriptor that starts at byte 54, so with 72 bytes no
  // index below runs past the data.
  if (edid.size() < 72) return {0, 0};
  const auto byte = [&edid](int at) { return static_cast<qint64>(static_cast<unsigned char>(edid[at])); };
  // The clock is stored low byte first in units of 10 kHz: bytes 02 3A give 0x3A02 = 14850, so
  // 148500000 Hz.
  const qint64 clock = (byte(54) | (byte(55) << 8)) * 10000;
  // Active and blanking pixels each have 8 low bits in a byte of their own and 4 high bits in a
  // shared one: 80 18 71 gives 0x780 + 0x118 = 1920 + 280 = 2200.
  const qint64 width = byte(56) + ((byte(58) & 0xF0) << 4) + byte(57) + ((byte(58) & 0x0F) << 8);
  const qint64 height = byte(59) + ((byte(61) & 0xF0) << 4) + byte(60) + ((byte(61) & 0x0F) << 8);
  // A display descriptor begins with zero bytes, so its clock comes out as 0 and it yields no
  // rate.
  if (clock == 0 || width == 0 || height == 0) return {0, 0};
  // With the clock and width above and 1125 lines the result is 148500000 / 2475000, or 60 Hz; the
  // fraction is passed on unreduced.
  return {clock, width * height};
}

QJsonObject unavailable(int error) {
  return {{QStringLiteral("status"), QStringLiteral("unavailable")}, {QStringLiteral("win32Error"), error}};
}

// Vendor and device names from the PCI id list, read once.
QString pciName(std::uint32_t vendorId, std::uint32_t deviceId) {
  // The static table is filled on the first call and kept for the life of the process, so a list
  // installed later is not noticed. The first path that opens is the only one used.
  static const QHash<quint64, QString> names = [] {
    QHash<quint64, QString> table;
    for (const QString& path : {QStringLiteral("/usr/share/misc/pci.ids"), QStringLiteral("/usr/share/hwdata/pci.ids")}) {
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
      quint64 vendor = 0;
      QString vendorName;
      while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).chopped(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        // The device classes follow the vendors; nothing after them is needed.
        if (line.startsWith(QLatin1String("C "))) break;
        bool ok = false;
        // Indentation gives the level: no tab is a vendor, one tab a device of the vendor read
        // last, two tabs a subsystem, which is skipped.
        if (!line.startsWith(QLatin1Char('\t'))) {
          vendor = line.left(4).toULongLong(&ok, 16);
          vendorName = line.mid(4).trimmed();
          if (ok) table.insert(vendor << 32 | 0xFFFFFFFFull, vendorName);
        } else if (!line.startsWith(QLatin1String("\t\t"))) {
          const quint64 device = line.mid(1, 4).toULongLong(&ok, 16);
          if (ok) table.insert(vendor << 32 | device, vendorName + QLatin1Char(' ') + line.mid(5).trimmed());
        }
      }
      break;
    }
    return table;
  }();
  const QString device = names.value(quint64{vendorId} << 32 | deviceId);
  if (!device.isEmpty()) return device;
  return QStringLiteral("PCI display controller %1:%2").arg(paddedUpperHex(vendorId, 4), paddedUpperHex(deviceId, 4));
}

// Reinterprets the 32 bits as two's complement, so 0xFFFFFFFF becomes -1 and values below
// 0x80000000 stay as they are.
qint64 signed32(std::uint32_t value) { return static_cast<qint64>(static_cast<std::int32_t>(value)); }

}  // namespace

QString paddedUpperHex(std::uint64_t value, int digits) {
  // Pads but never truncates: 0x1F with four digits is "001F", while a longer value keeps all its
  // digits.
  return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

QString pciHardwareId(std::uint32_t vendorId, std::uint32_t deviceId, std::uint32_t subsystemId,
                      std::uint32_t revision) {
  return QStringLiteral("PCI\\VEN_%1&DEV_%2&SUBSYS_%3&REV_%4")
      .arg(paddedUpperHex(vendorId, 4), paddedUpperHex(deviceId, 4), paddedUpperHex(subsystemId, 8),
           paddedUpperHex(revision, 2));
}

QString processorArchitectureName(int code) {
  switch (code) {
    case 0: return QStringLiteral("x86");
    case 5: return QStringLiteral("arm");
    case 9: return QStringLiteral("x64");
    case 12: return QStringLiteral("arm64");
    default: return QStringLiteral("unknown");
  }
}

int processorArchitectureCode(const QString& machine) {
  // The 64-bit names have to be compared before the "arm" prefix test, or "arm64" would come out
  // as 5, as "armv7l" does. The final 0xFFFF is a code that processorArchitectureName turns into
  // "unknown".
  if (machine == QLatin1String("x86_64") || machine == QLatin1String("amd64")) return 9;
  if (machine == QLatin1String("aarch64") || machine == QLatin1String("arm64")) return 12;
  if (machine.startsWith(QLatin1String("arm"))) return 5;
  static const QRegularExpression x86(QStringLiteral("^i[3-6]86$"));
  if (x86.match(machine).hasMatch()) return 0;
  return 0xFFFF;
}

QString edidMonitorName(const QByteArray& edid) {
  // Four 18-byte descriptors from byte 54; a display descriptor starts with three zero bytes.
  for (int at = 54; at + 18 <= 126 && at + 18 <= edid.size(); at += 18) {
    if (edid[at] != 0 || edid[at + 1] != 0 || edid[at + 2] != 0 || static_cast<unsigned char>(edid[at + 3]) != 0xFC) {
      continue;
    }
    // The text takes the last 13 bytes of the descriptor and ends early at a line feed; whatever
    // pads it after that is dropped.
    QByteArray text = edid.mid(at + 5, 13);
    const int end = text.indexOf('\n');
    if (end >= 0) text.truncate(end);
    return QString::fromLatin1(text).trimmed();
  }
  return {};
}

QJsonArray queryActiveDisplayPaths(const QString& drmFolder) {
  const QDir folder(drmFolder);
  // A missing folder gives one error record, whereas a folder without a connected output gives an
  // empty array.
  if (!folder.exists()) return {unavailable(ENOENT)};
  QStringList connectors = folder.entryList({QStringLiteral("card*-*")}, QDir::Dirs | QDir::System | QDir::NoDotAndDotDot,
                                            QDir::Name);
  QJsonArray paths;
  for (const QString& connector : connectors) {
    const QString path = folder.filePath(connector);
    if (readText(path + QStringLiteral("/status")) != QLatin1String("connected")) continue;
    const QByteArray edid = readSmallFile(path + QStringLiteral("/edid"));
    // A connected output without readable EDID still gets a record, with an empty name and a rate
    // of 0/0.
    const auto [numerator, denominator] = edidRefreshRate(edid);
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // The array's size before the append serves as the index, so skipped connectors leave no gaps.
    paths.append(QJsonObject{{QStringLiteral("index"), paths.size()},
                             {QStringLiteral("active"), readText(path + QStringLiteral("/enabled")) == QLatin1String("enabled")},
                             {QStringLiteral("sourceName"), connector},
                             {QStringLiteral("monitorFriendlyName"), edidMonitorName(edid)},
                             {QStringLiteral("monitorDevicePath"), canonical.isEmpty() ? path : canonical},
                             {QStringLiteral("outputTechnology"), outputTechnology(connector)},
                             {QStringLiteral("rotation"), 0},
                             {QStringLiteral("scaling"), 0},
                             {QStringLiteral("refreshRateNumerator"), numerator},
                             {QStringLiteral("refreshRateDenominator"), denominator}});
  }
  return paths;
}

QJsonArray queryGraphicsAdapters(const QString& pciFolder) {
  const QDir folder(pciFolder);
  QJsonArray adapters;
  int index = 0;
  for (const QString& address : folder.entryList(QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
    const QString path = folder.filePath(address);
    // Class 0x03: display controllers (VGA, XGA, 3D and others).
    if ((readHexNumber(path + QStringLiteral("/class")) >> 16) != 0x03) continue;
    const std::uint32_t vendor = readHexNumber(path + QStringLiteral("/vendor"));
    const std::uint32_t device = readHexNumber(path + QStringLiteral("/device"));
    // The device id goes into the upper half: device 0x1234 and vendor 0x1043 make 0x12341043.
    const std::uint32_t subsystem = readHexNumber(path + QStringLiteral("/subsystem_device")) << 16 |
                                    readHexNumber(path + QStringLiteral("/subsystem_vendor"));
    const std::uint32_t revision = readHexNumber(path + QStringLiteral("/revision"));
    const QString videoMemory = readText(path + QStringLiteral("/mem_info_vram_total"));
    bool memoryKnown = false;
    videoMemory.toULongLong(&memoryKnown);
    adapters.append(QJsonObject{{QStringLiteral("index"), index++},
                                {QStringLiteral("description"), pciName(vendor, device)},
                                {QStringLiteral("hardwareId"), pciHardwareId(vendor, device, subsystem, revision)},
                                {QStringLiteral("vendorId"), static_cast<qint64>(vendor)},
                                {QStringLiteral("deviceId"), static_cast<qint64>(device)},
                                {QStringLiteral("subsystemId"), signed32(subsystem)},
                                {QStringLiteral("revision"), static_cast<qint64>(revision)},
                                {QStringLiteral("dedicatedVideoMemoryBytes"), memoryKnown ? videoMemory : QStringLiteral("0")},
                                {QStringLiteral("dedicatedSystemMemoryBytes"), QStringLiteral("0")},
                                {QStringLiteral("sharedSystemMemoryBytes"), QStringLiteral("0")},
                                {QStringLiteral("software"), false}});
  }
  return adapters;
}

QJsonObject collectSystemFacts(const QString& memoryInfoPath) {
  utsname system{};
  const QString machine = ::uname(&system) == 0 ? QString::fromLatin1(system.machine) : QString();
  const long pageSize = ::sysconf(_SC_PAGESIZE);

  QJsonObject memory;
  QHash<QString, quint64> kibibytes;
  for (const QByteArray& line : readSmallFile(memoryInfoPath).split('\n')) {
    const int colon = line.indexOf(':');
    if (colon <= 0) continue;
    bool ok = false;
    // "MemTotal:  16384 kB" yields the key MemTotal and 16384; a line whose first word after the
    // colon is no number is skipped.
    const quint64 value = line.mid(colon + 1).trimmed().split(' ').value(0).toULongLong(&ok);
    if (ok) kibibytes.insert(QString::fromLatin1(line.left(colon)), value);
  }
  // Without both values the memory object stays empty, while missing swap entries count as 0.
  if (kibibytes.contains(QStringLiteral("MemTotal")) && kibibytes.contains(QStringLiteral("MemAvailable"))) {
    const quint64 total = kibibytes.value(QStringLiteral("MemTotal")) * 1024;
    // Capping at the total keeps the unsigned subtraction in the load from wrapping round.
    const quint64 available = std::min(kibibytes.value(QStringLiteral("MemAvailable")) * 1024, total);
    // The page file's part is the swap space: commit room is memory plus swap.
    const quint64 swapTotal = kibibytes.value(QStringLiteral("SwapTotal")) * 1024;
    const quint64 swapFree = kibibytes.value(QStringLiteral("SwapFree")) * 1024;
    // Adding half the total rounds to the nearest percent: total 3 and available 1 give (200 + 1)
    // / 3 = 67.
    const qint64 load = total == 0 ? 0 : static_cast<qint64>((100 * (total - available) + total / 2) / total);
    memory = {{QStringLiteral("memoryLoadPercent"), load},
              {QStringLiteral("totalPhysicalBytes"), QString::number(total)},
              {QStringLiteral("availablePhysicalBytes"), QString::number(available)},
              {QStringLiteral("totalPageFileBytes"), QString::number(total + swapTotal)},
              {QStringLiteral("availablePageFileBytes"), QString::number(available + swapFree)}};
  }
  // A failing uname leaves the machine name empty and the architecture "unknown"; the processor
  // count is held at 1 or more because sysconf returns -1 on failure.
  return {{QStringLiteral("nativeProcessorArchitecture"), processorArchitectureName(processorArchitectureCode(machine))},
          {QStringLiteral("logicalProcessorCount"), static_cast<qint64>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)))},
          {QStringLiteral("pageSizeBytes"), static_cast<qint64>(pageSize)},
          // Mappings are placed at page granularity here.
          {QStringLiteral("allocationGranularityBytes"), static_cast<qint64>(pageSize)},
          {QStringLiteral("memory"), memory},
          {QStringLiteral("qtProductName"), QSysInfo::prettyProductName()},
          {QStringLiteral("qtKernelVersion"), QSysInfo::kernelVersion()}};
}

}  // namespace zarn::qtquick
