// Fuzz target for the decoder of PCX pictures (format 1) (see FuzzDecoder.h for what is checked).
#include "fuzz/FuzzDecoder.h"

ZENTROVA_FUZZ_DECODERS(kFormatPcx)
