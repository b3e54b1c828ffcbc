// Fuzz target for the decoder of xbm sprites and groups (format 50) (see FuzzDecoder.h for what is checked).
#include "fuzz/FuzzDecoder.h"

ZENTROVA_FUZZ_DECODERS(kFormatXbm)
