// Fuzz target for the decoder of SGP sprites (format 14) (see FuzzDecoder.h for what is checked).
#include "fuzz/FuzzDecoder.h"

ZENTROVA_FUZZ_DECODERS(kFormatSgp)
