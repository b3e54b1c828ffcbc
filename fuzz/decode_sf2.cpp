// Fuzz target for the decoder of SF2 tiled sprites (format 31) (see FuzzDecoder.h for what is checked).
#include "fuzz/FuzzDecoder.h"

ZENTROVA_FUZZ_DECODERS(kFormatSf2)
