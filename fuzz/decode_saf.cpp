// Fuzz target for the decoder of SAF tiled sprites (format 30) (see FuzzDecoder.h for what is checked).
#include "fuzz/FuzzDecoder.h"

ZENTROVA_FUZZ_DECODERS(kFormatSaf)
