/*
 * Keeps one fixed list and answers from it, so a new platform also becomes valid and raises the
 * destination limit.
 */
#include "social/social_platforms.h"

namespace zarn::qtquick {

namespace {

const QStringList kPlatforms = {
    QStringLiteral("Facebook"), QStringLiteral("Instagram"), QStringLiteral("Threads"),
    QStringLiteral("TikTok"),   QStringLiteral("YouTube"),   QStringLiteral("Bluesky"),
    QStringLiteral("X"),        QStringLiteral("LinkedIn"),
};

}  // namespace

const QStringList& socialPlatforms() { return kPlatforms; }

bool isSocialPlatform(const QString& name) { return kPlatforms.contains(name, Qt::CaseSensitive); }

// Two destinations per platform: 16 for the eight listed.
qsizetype maximumSocialPostDestinations() { return 2 * kPlatforms.size(); }

}  // namespace zarn::qtquick
