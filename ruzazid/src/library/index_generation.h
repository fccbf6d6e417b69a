// The host's reading rules for the index that zarn-indexer publishes: the
// pointer file current.txt, the generation it names, the manifest's media
// policies and roots, the operator's summary of it, the import of its
// tracks into the core and the pruning of superseded generations. The
// application never writes the index itself. Free functions without state;
// any thread may call them.
#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdint>

struct zarn_core;

namespace zarn::qtquick {

// The trimmed pointer text ("generations/<digits>") of the file at `path`,
// or empty when it cannot be read, is longer than 4096 bytes or does not
// match. Traced as "index.pointer.read".
QString readIndexPointer(const QString& path);
// The current generation folder under `indexRoot` when it holds keys.fst
// and tracks.tsv, else empty. Not traced.
QString resolveCurrentIndexGeneration(const QString& indexRoot);
// Whether the generation was built under this build's companion and ZIP
// member rules.
bool indexManifestMatchesPolicy(const QString& generationDirectory);
// Whether the generation's media roots name `mediaRoot` (exact comparison
// after resolving both).
bool indexManifestMatchesRoots(const QString& generationDirectory, const QString& mediaRoot);
// The canonical path of an existing entry, else the cleaned absolute path.
QString normalizeIndexRootPath(const QString& path);
// "Keel fuzzy index updated! N tracks, M keys", the short form without
// tracks, or empty when the manifest cannot be read. Traced as
// "index.manifest.read".
QString summarizeIndexManifest(const QString& generationDirectory);
// Replaces the core's library by the current generation of `indexRoot` when
// it fits the policies and `mediaRoot`; the number imported, 0 when nothing
// was imported or attempted.
std::uint32_t importIndexTracks(zarn_core* core, const QString& indexRoot, const QString& mediaRoot);
// The nine members of input["primitiveDiagnostics"] when the report is well
// formed and holds a rejection, else an empty object.
QJsonObject sanitizePrimitiveDiagnostics(const QJsonObject& input);
// The core's report of the last import, parsed and sanitised.
QJsonObject importDiagnosticsOf(zarn_core* core);
// Removes the superseded generations and staging leftovers; false when the
// root is refused or the writer lock is held (the next import tries again).
bool pruneIndexGenerations(const QString& indexRoot);

}  // namespace zarn::qtquick
