#include "registrations/static_registrations.h"

#include <QtPlugin>

#include "audience/zarn_youtube_cart_view.h"
#include "audio/track_effects.h"
#include "social/social_platforms.h"

// The engine finds the module's types through this plugin when a document imports Zarn.Lyrics.
Q_IMPORT_PLUGIN(Zarn_LyricsPlugin)

namespace zarn::qtquick {

void keepStaticRegistrations() {
  // The tables are built by their own initialisers; referring to them keeps them linked.
  static_cast<void>(socialPlatforms());
  static_cast<void>(audio::musicEffectControls());
  registerYouTubeCartViewType();
}

}  // namespace zarn::qtquick
