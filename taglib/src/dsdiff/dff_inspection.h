// The inspection document of a DSDIFF file: the rich document of its ID3
// chunk (or its native text standing in for one), where the tag lies, the
// native "DIIN" fields, the reader's warnings and the raw chunk list.
#pragma once

#include "dsdiff/dff_file.h"
#include "structured/value.h"

namespace tagsmith::dff {

// Fails only on an ID3 tag that neither the rich model nor the legacy review takes.
Outcome<structured::Value> inspect(const DffFile& file);

}  // namespace tagsmith::dff
