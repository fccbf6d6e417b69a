// Denormal numbers flushed to zero on the calling thread. Echo and reverb
// tails decay towards denormals after loud input; without this, the silence
// that follows would cost the chain many times the work of the music.
#pragma once

namespace zarn::dsp {

void enableFlushToZero();

}  // namespace zarn::dsp
