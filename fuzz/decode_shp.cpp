// Fuzz target for the decoder of SHP sprites (format 18) (see FuzzDecoder.h for what is checked).
#include "fuzz/FuzzDecoder.h"

ZENTROVA_FUZZ_DECODERS(kFormatShp)
