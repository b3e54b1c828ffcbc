// Fuzz target for the decoder of G00 pictures (format 92) (see FuzzDecoder.h for what is checked).
#include "fuzz/FuzzDecoder.h"

ZENTROVA_FUZZ_DECODERS(kFormatG00)
